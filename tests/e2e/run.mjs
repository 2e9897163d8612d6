// Runs the scenarios one after another against the services run-e2e.sh started, and prints
// "N passed, N failed" as its last line. Arguments: scenario names to run (default: all).
import fs from 'node:fs';
import path from 'node:path';
import { scenarios } from './scenarios.mjs';
import { driverStatus, waitFor } from './lib/webdriver.mjs';
import { systemd, tier } from './lib/system.mjs';
import { units } from './units.mjs';

const wanted = process.argv.slice(2);
const unknown = wanted.filter((name) => !scenarios.some((s) => s.name === name));
if (unknown.length) {
  console.error(`unknown scenario(s): ${unknown.join(', ')}; known: ${scenarios.map((s) => s.name).join(', ')}`);
  process.exit(2);
}
// Far above what a scenario needs on a busy machine; only a hang reaches it.
const SCENARIO_LIMIT_S = 240;
const chosen = wanted.length ? scenarios.filter((s) => wanted.includes(s.name)) : scenarios;

await waitFor('WebKitWebDriver to answer', () => driverStatus(tier.driver).then((s) => s.ready), { timeout: 30000 });
for (const [name, [, , text, where]] of Object.entries(units)) systemd.writeUnit(name, text, where ?? 'shared');

let passed = 0;
let failed = 0;
for (const scenario of chosen) {
  const ctx = { name: scenario.name, apps: [] };
  const started = Date.now();
  let timer;
  const running = scenario.run(ctx);
  // Once abandoned, its own failure later is of no interest.
  running.catch(() => {});
  try {
    await Promise.race([
      running,
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error(`no result within ${SCENARIO_LIMIT_S} s`)), SCENARIO_LIMIT_S * 1000);
      }),
    ]);
    passed += 1;
    console.log(`ok     ${scenario.name} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
  } catch (error) {
    failed += 1;
    // A scenario cut short leaves its program running: end it before the next one starts.
    for (const app of ctx.apps) await app.quit().catch(() => {});
    console.log(`FAILED ${scenario.name}: ${error.stack ?? error}`);
    for (const app of ctx.apps) {
      const log = app.log().trim();
      if (log) console.log(`  application log (${path.basename(app.logFile)}):\n${log.replace(/^/gm, '    ')}`);
    }
  }
  clearTimeout(timer);
  for (const app of ctx.apps) {
    try {
      fs.copyFileSync(app.logFile, path.join(tier.artifacts, `${scenario.name}-${path.basename(app.logFile)}`));
    } catch {
      /* the program never wrote a log */
    }
  }
}

console.log(`screenshots and logs: ${tier.artifacts}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
