export declare function codexPackageDir(): string;
export declare function codexBinaryPath(): string;
