// Page tests: the built page in preview mode, in Debian's chromium.
// Prints one line per test and a closing "N passed, N failed" line.
import { execSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launchBrowser } from './browser.mjs';
import { serve } from './server.mjs';
import { tests } from './tests.mjs';

const web = resolve(fileURLToPath(import.meta.url), '../..');
const dist = join(web, 'dist');
const artifacts = join(web, 'test-artifacts');

function newestMtime(dir) {
  let newest = 0;
  for (const entry of readdirSync(dir, { withFileTypes: true })) {
    const path = join(dir, entry.name);
    newest = Math.max(newest, entry.isDirectory() ? newestMtime(path) : statSync(path).mtimeMs);
  }
  return newest;
}

function buildIfNeeded() {
  const built = join(dist, 'index.html');
  const sources = Math.max(newestMtime(join(web, 'src')), newestMtime(join(web, 'public')), statSync(join(web, 'index.html')).mtimeMs);
  if (existsSync(built) && statSync(built).mtimeMs >= sources) return;
  console.log('building the page…');
  execSync('npm run build', { cwd: web, stdio: 'inherit' });
}

buildIfNeeded();
mkdirSync(artifacts, { recursive: true });
const server = await serve(dist);
const only = process.argv[2];
let passed = 0;
let failed = 0;

for (const test of tests) {
  if (only && !test.name.includes(only)) continue;
  const browser = await launchBrowser();
  const page = browser.context.pages()[0] ?? (await browser.context.newPage());
  const problems = [];
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() !== 'error') return;
    // A test that makes a fetch fail on purpose names the reports that it expects.
    if (test.expectedConsoleErrors?.some((pattern) => pattern.test(message.text()))) return;
    problems.push(`console error: ${message.text()}`);
  });
  const started = Date.now();
  try {
    // Tests that stand in for the shell must inject it before the first load.
    if (!test.ownNavigation) {
      await page.goto(server.url);
      // Cards appear once the first answers are in, well after the shortcuts are wired.
      await page.locator('article[data-unit]').first().waitFor({ timeout: 15000 });
    }
    await test.run({ page, artifacts, url: server.url });
    if (problems.length > 0) throw new Error(problems.join('\n'));
    passed++;
    console.log(`✓ ${test.name} (${Date.now() - started} ms)`);
  } catch (error) {
    failed++;
    console.log(`✗ ${test.name}\n    ${String(error?.stack ?? error).split('\n').slice(0, 6).join('\n    ')}`);
    await page.screenshot({ path: join(artifacts, `failure-${test.name.replace(/\W+/g, '-')}.png`) }).catch(() => {});
  } finally {
    await browser.close();
  }
}

await server.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 || passed === 0 ? 1 : 0);
