import { benchPageConfig } from '../lib/page-build.ts';

export default benchPageConfig(import.meta.url);
