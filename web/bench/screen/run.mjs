// Entry of `npm run bench:screen`: Vite's module runner loads the TypeScript benchmark.
import { runnerImport } from 'vite';

const { module } = await runnerImport(new URL('./run.ts', import.meta.url).pathname, { configFile: false, logLevel: 'warn' });
await module.main();
