import { readFileSync } from 'node:fs';
import config from '../../vite.config';

describe('development server', () => {
  it('serves the page exactly where development builds of the shell load it', () => {
    const cmake = readFileSync(new URL('../../../src/CMakeLists.txt', import.meta.url), 'utf8');
    const devUrl = new URL(/HALVERN_DEV_URL="([^"]+)"/.exec(cmake)?.[1] ?? 'missing:');
    expect(config.server?.host ?? 'localhost').toBe(devUrl.hostname);
    expect(config.server?.port).toBe(Number(devUrl.port));
    // Another free port would leave the window blank.
    expect(config.server?.strictPort).toBe(true);
  });
});
