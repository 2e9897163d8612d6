declare const __BENCH__: boolean;
