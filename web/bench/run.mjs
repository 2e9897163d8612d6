// Page benchmark: the preview back end fed 5,000 processes and 600 services
// (a separate build with the benchmark data switch on), measured in chromium.
// Prints figures; asserts nothing.
import { execSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import os from 'node:os';
import { launchBrowser } from '../e2e/browser.mjs';
import { serve } from '../e2e/server.mjs';

const web = resolve(fileURLToPath(import.meta.url), '../..');
const run = (cmd, env = {}) => execSync(cmd, { cwd: web, stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, ...env } });

console.log('building the shipped page and the benchmark page…');
run('npm run build');
run('npx vite build', { HALVERN_BENCH: '1' });

function files(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? files(join(dir, e.name)) : [join(dir, e.name)],
  );
}

function bundleFigures() {
  const all = files(join(web, 'dist'));
  const entryName = /<script type="module"[^>]* src="\/([^"]+)"/.exec(readFileSync(join(web, 'dist', 'index.html'), 'utf8'))?.[1];
  const entry = entryName ? readFileSync(join(web, 'dist', entryName)) : Buffer.alloc(0);
  const sum = (ext) => all.filter((f) => extname(f) === ext).reduce((n, f) => n + statSync(f).size, 0);
  const gz = (ext) =>
    all.filter((f) => extname(f) === ext).reduce((n, f) => n + gzipSync(readFileSync(f)).length, 0);
  const leaked = all.filter((f) => extname(f) === '.js').some((f) => readFileSync(f, 'utf8').includes('bench-unit-'));
  const chunks = all.filter((f) => extname(f) === '.js').length;
  return { entry: entry.length, entryGz: gzipSync(entry).length, chunks, js: sum('.js'), jsGz: gz('.js'), css: sum('.css'), cssGz: gz('.css'), fonts: sum('.woff2'), png: sum('.png'), total: all.reduce((n, f) => n + statSync(f).size, 0), leaked };
}

/**
 * What the page's renderer did while `action` ran, from a chromium trace: its longest main-thread
 * task, and how often it drew: frames committed to the compositor, tiles rasterised and frames
 * drawn on screen (each one a redraw of the window).
 */
async function traceWhile(page, action) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const done = new Promise((resolveDone) => cdp.once('Tracing.tracingComplete', resolveDone));
  await cdp.send('Tracing.start', {
    transferMode: 'ReportEvents',
    traceConfig: {
      includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'disabled-by-default-devtools.timeline.frame'],
    },
  });
  await action();
  await cdp.send('Tracing.end');
  await done;
  await cdp.detach();
  const mainThreads = new Set(
    events.filter((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`),
  );
  const tasks = events.filter((e) => e.name === 'RunTask' && e.ph === 'X' && mainThreads.has(`${e.pid}:${e.tid}`));
  const durations = tasks.map((e) => e.dur / 1000).sort((a, b) => b - a);
  const count = (name) => events.filter((e) => e.name === name && e.ph !== 'E').length;
  return {
    longest: durations[0] ?? 0,
    over50: durations.filter((d) => d > 50).length,
    tasks: durations.length,
    commits: count('Commit'),
    rasterTasks: count('RasterTask'),
    drawn: count('DrawFrame'),
  };
}

/**
 * Milliseconds from a click on the sidebar button `label` until `ready` holds
 * in the page and the next frame has been produced. All of it runs in the
 * page, like the baseline: the click is the button's own and the page polls
 * `ready` on each frame, so neither Playwright's pre-click checks nor round
 * trips to this process count. (One expression, evaluated through the
 * debugging protocol: the page's policy allows no eval.)
 */
async function timeUntil(page, label, ready) {
  return page.evaluate(`new Promise((done, fail) => {
    const ready = ${ready};
    const button = [...document.querySelectorAll('nav[aria-label="Principal"] button')].find((b) => b.textContent.includes(${JSON.stringify(label)}));
    const t0 = performance.now();
    button.click();
    const poll = () => {
      if (ready()) requestAnimationFrame(() => setTimeout(() => done(performance.now() - t0), 0));
      else if (performance.now() - t0 > 60000) fail(new Error('${label} never became ready'));
      else requestAnimationFrame(poll);
    };
    poll();
  })`);
}

/** Same-run baseline: 600 plain cards with the same texts, built with DOM calls, no framework. */
async function baselineCards(page) {
  return page.evaluate(
    () =>
      new Promise((done) => {
        const t0 = performance.now();
        const grid = document.createElement('div');
        grid.style.cssText = 'position:fixed;inset:0;overflow:auto;display:grid;grid-template-columns:repeat(auto-fill,minmax(17.5rem,1fr));gap:1rem;background:#fff;z-index:99';
        for (let i = 0; i < 600; i++) {
          const card = document.createElement('article');
          card.style.cssText = 'border:1px solid #ddd;border-radius:1rem;padding:1rem;height:11rem';
          card.innerHTML = `<b>Bench unit ${i}</b><div>bench-unit-${i}.service</div><p>Synthetic service number ${i}</p><button>…</button><button role="switch"></button>`;
          grid.append(card);
        }
        document.body.append(grid);
        requestAnimationFrame(() =>
          setTimeout(() => {
            const t = performance.now() - t0;
            grid.remove();
            done(t);
          }, 0),
        );
      }),
  );
}

const ms = (n) => `${n.toFixed(0)} ms`;
console.log(`machine: ${os.cpus().length} cores, load average ${os.loadavg().map((l) => l.toFixed(1)).join(' ')}`);
const kb = (n) => `${(n / 1024).toFixed(0)} KB`;

const server = await serve(join(web, 'dist-bench'));
const browser = await launchBrowser();
const page = browser.context.pages()[0] ?? (await browser.context.newPage());
await page.setViewportSize({ width: 1440, height: 900 });
const report = (label, value) => console.log(`${label.padEnd(58)} ${value}`);

// Load the page and wait until the services page shows its 600 services.
await page.goto(server.url);
const servicesReady = () =>
  document.querySelectorAll('article[data-unit]').length > 0 &&
  (document.querySelector('main header p')?.textContent ?? '').includes(' 600');
await page.waitForFunction(servicesReady, null, { timeout: 60000, polling: 'raf' });
const loadToCards = await page.evaluate(() => performance.now());
report('load → services page with its 600 services (incl. 120 ms preview delay)', ms(loadToCards));

// What the page does before its first render, from fresh loads: the entry
// script's arrival, its imports evaluated, the translations set up, the
// first commit, the first contentful paint, and the fonts' arrival.
const starts = [];
for (let round = 0; round < 5; round++) {
  await page.reload();
  await page.waitForFunction(servicesReady, null, { timeout: 60000, polling: 'raf' });
  starts.push(await page.evaluate(() => {
    const mark = (step) => performance.getEntriesByName(`startup:${step}`)[0]?.startTime ?? NaN;
    const entryUrl = document.querySelector('script[type=module][src]')?.src;
    const resources = performance.getEntriesByType('resource');
    const firstRender = mark('first-render');
    const scripts = resources.filter((r) => r.name.endsWith('.js') && r.startTime < firstRender);
    const fonts = resources.filter((r) => r.name.endsWith('.woff2'));
    return {
      html: performance.getEntriesByType('navigation')[0].responseEnd,
      entry: resources.find((r) => r.name === entryUrl)?.responseEnd ?? NaN,
      modules: mark('modules-evaluated'),
      i18n: mark('i18n-ready'),
      firstRender,
      fcp: performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? NaN,
      fonts: Math.max(0, ...fonts.map((r) => r.responseEnd)),
      fontCount: fonts.length,
      scriptsBeforeRender: scripts.length,
      scriptBytesBeforeRender: scripts.reduce((n, r) => n + r.decodedBodySize, 0),
    };
  }));
}
const median = (key) => [...starts.map((s) => s[key])].sort((a, b) => a - b)[Math.floor(starts.length / 2)];
report('start (median of 5 loads): HTML received', ms(median('html')));
report('start: entry script received', ms(median('entry')));
report('start: its imports evaluated (page code begins)', ms(median('modules')));
report('start: translations set up', ms(median('i18n')));
report('start: first render committed', ms(median('firstRender')));
report('start: first contentful paint', ms(median('fcp')));
report('start: last font file received (fonts swap in; none blocks)', `${ms(median('fonts'))} (${median('fontCount')} files)`);
report('start: scripts fetched before the first render', `${median('scriptsBeforeRender')} (${kb(median('scriptBytesBeforeRender'))})`);
report('service cards in the DOM (of 600; the grid is windowed)', String(await page.locator('article[data-unit]').count()));

const nav = (label) => () => page.getByRole('navigation', { name: 'Principal' }).getByRole('button', { name: label }).click();
const pages = [
  ['Servicios', servicesReady],
  ['Stacks', () => document.querySelector('main h1')?.textContent === 'Stacks'],
  ['Procesos', () => document.querySelectorAll('[role=row][data-pid]').length > 0],
  ['Ajustes', () => document.querySelector('main h1')?.textContent === 'Ajustes'],
];

// First visit of the processes page fetches the 5,000-row snapshot (120 ms preview delay included).
await nav('Ajustes')();
report('processes page, first visit (fetch + render)', ms(await timeUntil(page, 'Procesos', pages[2][1])));

// Cached data: the best of five visits, each coming from the stacks page.
const renders = new Map();
for (const [label, ready] of pages) {
  const times = [];
  for (let round = 0; round < 5; round++) {
    await nav(label === 'Stacks' ? 'Ajustes' : 'Stacks')();
    await page.waitForTimeout(300);
    times.push(await timeUntil(page, label, ready));
  }
  renders.set(label, Math.min(...times));
  report(`page render with cached data: ${label}`, ms(renders.get(label)));
}
const baselines = [];
for (let round = 0; round < 5; round++) baselines.push(await baselineCards(page));
const baseline = Math.min(...baselines);
report('baseline: 600 plain DOM cards without the framework', ms(baseline));
report('services page render / baseline (goal at most 1.3)', `${(renders.get('Servicios') / baseline).toFixed(2)}×`);

await nav('Procesos')();
await page.waitForFunction(() => document.querySelectorAll('[role=row][data-pid]').length > 0);
const rowsInDom = await page.evaluate(() => document.querySelectorAll('[role=row][data-pid]').length);
report('process rows in the DOM (of 5,000)', String(rowsInDom));

const polling = await traceWhile(page, () => page.waitForTimeout(7000));
report('longest main-thread task, polling every 2 s (7 s)', `${ms(polling.longest)} (${polling.over50} over 50 ms of ${polling.tasks})`);
report('redraws while polling (7 s): frames committed / drawn', `${polling.commits} / ${polling.drawn}`);
report('tiles rasterised while polling (7 s)', String(polling.rasterTasks));

const scroller = page.getByTestId('process-scroller');
const box = await scroller.boundingBox();
await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
const scrolling = await traceWhile(page, async () => {
  for (let i = 0; i < 120; i++) {
    await page.mouse.wheel(0, i < 60 ? 600 : -600);
    await page.waitForTimeout(25);
  }
});
report('longest main-thread task, scrolling the process list', `${ms(scrolling.longest)} (${scrolling.over50} over 50 ms of ${scrolling.tasks})`);

const bundle = bundleFigures();
report('bundle: JavaScript (gzip)', `${kb(bundle.js)} (${kb(bundle.jsGz)}) in ${bundle.chunks} files`);
report('bundle: entry chunk, all the first render runs (gzip)', `${kb(bundle.entry)} (${kb(bundle.entryGz)})`);
report('bundle: CSS (gzip)', `${kb(bundle.css)} (${kb(bundle.cssGz)})`);
report('bundle: fonts (woff2, all subsets)', kb(bundle.fonts));
report('bundle: whole dist', kb(bundle.total));
report('benchmark data present in the shipped dist', bundle.leaked ? 'YES' : 'no');

await browser.close();
await server.close();
