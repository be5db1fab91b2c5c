export { processesMatching } from '../../tests/support/processes.ts';
