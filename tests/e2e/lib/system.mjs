// The world around the application: the booted systemd, the session bus with the tray menu, the X
// display, and launches of the application through WebDriver.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { encodePng } from './png.mjs';
import { Session, sleep, waitFor } from './webdriver.mjs';

const required = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run this through run-e2e.sh`);
  return value;
};

export const tier = {
  binary: required('HALVERN_E2E_BINARY'),
  launcher: required('HALVERN_E2E_LAUNCHER'),
  driver: required('HALVERN_E2E_DRIVER'),
  harness: required('HALVERN_E2E_HARNESS'),
  systemdState: required('HALVERN_E2E_SYSTEMD_STATE'),
  systemBus: required('HALVERN_E2E_SYSTEM_BUS'),
  journalPath: required('HALVERN_E2E_JOURNAL_PATH'),
  xHelper: required('HALVERN_E2E_X_HELPER'),
  work: required('HALVERN_E2E_WORK'),
  artifacts: required('HALVERN_E2E_ARTIFACTS'),
  sessionBus: required('DBUS_SESSION_BUS_ADDRESS'),
};

function run(file, args, { input, allowFailure = false, timeout = 60000 } = {}) {
  const result = spawnSync(file, args, { input, encoding: 'utf8', timeout });
  if (result.error) throw result.error;
  if (result.status !== 0 && !allowFailure) {
    throw new Error(`${file} ${args.join(' ')} exited ${result.status}: ${result.stderr.trim()}`);
  }
  return result;
}

// --- the booted systemd ------------------------------------------------------------------------
export const systemd = {
  inside(args, options) {
    return run(tier.harness, ['exec', tier.systemdState, ...args], options);
  },
  systemctl(...args) {
    return this.inside(['systemctl', ...args], { allowFailure: true }).stdout.trim();
  },
  activeState(unit) {
    return this.systemctl('show', '-P', 'ActiveState', unit);
  },
  property(unit, name) {
    return this.systemctl('show', '-P', name, unit);
  },
  isEnabled(unit) {
    return this.systemctl('is-enabled', unit);
  },
  journal(unit) {
    return this.inside(['journalctl', '-u', unit, '--no-pager', '-o', 'cat'], { allowFailure: true }).stdout;
  },
  // Units whose `type` job ("start", "stop") finished with "done" after `since` (microseconds of
  // the shared monotonic clock, see now()), in the order systemd logged them.
  jobsDone(units, type, since) {
    const args = ['journalctl', '--no-pager', '-o', 'json', ...units.flatMap((u) => ['-u', u])];
    return this.inside(args).stdout.split('\n').filter(Boolean).map((line) => JSON.parse(line))
      .filter((e) => e.JOB_TYPE === type && e.JOB_RESULT === 'done' && BigInt(e.__MONOTONIC_TIMESTAMP) > since)
      .sort((a, b) => (BigInt(a.__MONOTONIC_TIMESTAMP) < BigInt(b.__MONOTONIC_TIMESTAMP) ? -1 : 1))
      .map((e) => e.UNIT);
  },
  now() {
    return process.hrtime.bigint() / 1000n;
  },
  // where: "shared" (same path inside and out), "persistent" (its /etc/systemd/system)
  writeUnit(name, text, where = 'shared') {
    run(tier.harness, ['unit', tier.systemdState, name, `--${where}`], { input: text });
  },
  touch(file) {
    this.inside(['touch', file]);
  },
  async waitState(unit, wanted, timeout = 30000) {
    return waitFor(`${unit} to be ${wanted}`, () => this.activeState(unit) === wanted || null, { timeout });
  },
};

// --- the private session bus: the tray menu the application exports ---------------------------
const trayOwner = 'dev.halvern.ServiceHalvern.SingleInstance';
const trayMenu = '/org/ayatana/NotificationItem/main/Menu';

function busctl(...args) {
  return run('busctl', [`--address=${tier.sessionBus}`, '--json=short', ...args]);
}

export const tray = {
  // [{id, label}] of the menu's items, separators included with an empty label.
  items() {
    const reply = JSON.parse(
      busctl('call', trayOwner, trayMenu, 'com.canonical.dbusmenu', 'GetLayout', 'iias', '--', '0', '-1', '1', 'label').stdout,
    );
    const [, [, , children]] = reply.data;
    return children.map((child) => ({ id: child.data[0], label: child.data[1].label?.data ?? '' }));
  },
  labels() {
    return this.items().map((item) => item.label).filter((label) => label !== '');
  },
  // `ends` marks an entry that ends the program: it may leave the bus before it answers the click.
  click(label, { ends = false } = {}) {
    const item = this.items().find((i) => i.label === label);
    if (!item) throw new Error(`no tray item "${label}" in ${JSON.stringify(this.labels())}`);
    try {
      busctl('call', trayOwner, trayMenu, 'com.canonical.dbusmenu', 'Event', 'isvu', '--', String(item.id), 'clicked', 's', '', '0');
    } catch (error) {
      if (!ends || !/disconnected from message bus without replying/.test(String(error))) throw error;
    }
  },
};

// --- the X display -------------------------------------------------------------------------------
export const xwindow = {
  state() {
    return run(tier.xHelper, ['state']).stdout.trim();
  },
  // Whether the shown window holds the page rather than a plain background.
  painted() {
    return run(tier.xHelper, ['painted']).stdout.trim() === 'painted';
  },
  close() {
    run(tier.xHelper, ['close']);
  },
  // The whole screen as a PNG file: what a person would see, a hidden window left out.
  screen() {
    const result = spawnSync(tier.xHelper, ['grab'], { maxBuffer: 64 * 1024 * 1024, timeout: 30000 });
    if (result.error) throw result.error;
    const header = /^P6\n(\d+) (\d+)\n255\n/.exec(result.stdout.toString('latin1', 0, 32));
    if (result.status !== 0 || !header) throw new Error(`x-window grab exited ${result.status}: ${result.stderr}`);
    const [text, width, height] = header;
    return encodePng(Number(width), Number(height), result.stdout.subarray(text.length));
  },
};

// Saves `picture` (a PNG file's bytes, or the X screen when none) as NAME.png in the artifacts.
export function savePicture(name, picture = xwindow.screen()) {
  const file = path.join(tier.artifacts, `${name}.png`);
  fs.writeFileSync(file, picture);
  return file;
}

// --- the application -----------------------------------------------------------------------------
export const alive = (pid) => {
  try {
    process.kill(pid, 0);
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return !/^\d+ \(.*\) Z/.test(stat);
  } catch {
    return false;
  }
};

let homeCount = 0;
// A fresh HOME for one scenario; `config` (an object) is written as its config.json when given.
export function freshHome(label, config) {
  const home = path.join(tier.work, 'homes', `${String(++homeCount).padStart(2, '0')}-${label}`);
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  if (config) {
    fs.mkdirSync(path.join(home, '.config', 'service-halvern'), { recursive: true });
    fs.writeFileSync(configPath(home), JSON.stringify(config, null, 2));
  }
  return home;
}

export const configPath = (home) => path.join(home, '.config', 'service-halvern', 'config.json');

export function readConfig(home) {
  try {
    return JSON.parse(fs.readFileSync(configPath(home), 'utf8'));
  } catch {
    return null;
  }
}

export function appEnvironment(home, { systemBus = tier.systemBus } = {}) {
  return {
    HOME: home,
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    DBUS_SYSTEM_BUS_ADDRESS: systemBus,
    PATH: `${tier.journalPath}:${process.env.PATH}`,
  };
}

const shellQuote = (value) => `'${String(value).replaceAll("'", `'\\''`)}'`;

// One launch of the application, started by WebKitWebDriver through launch.sh.
export class App {
  constructor(home, session, pidFile, logFile) {
    this.home = home;
    this.session = session;
    this.pidFile = pidFile;
    this.logFile = logFile;
  }

  static async launch(home, options = {}) {
    const launches = fs.readdirSync(home).filter((f) => f.endsWith('.pid')).length;
    const pidFile = path.join(home, `app-${launches + 1}.pid`);
    const logFile = path.join(home, `app-${launches + 1}.log`);
    const envFile = path.join(home, `app-${launches + 1}.env`);
    const variables = {
      ...appEnvironment(home, options),
      SERVICE_HALVERN_AUTOMATION: '1',
      HALVERN_E2E_BINARY: tier.binary,
      HALVERN_E2E_APP_LOG: logFile,
      HALVERN_E2E_PIDS: pidFile,
    };
    fs.writeFileSync(envFile, Object.entries(variables).map(([k, v]) => `${k}=${shellQuote(v)}\n`).join(''));
    const session = await Session.create(tier.driver, {
      'webkitgtk:browserOptions': { binary: tier.launcher, args: [envFile] },
    });
    return new App(home, session, pidFile, logFile);
  }

  get pid() {
    return Number(fs.readFileSync(this.pidFile, 'utf8').trim());
  }

  log() {
    try {
      return fs.readFileSync(this.logFile, 'utf8');
    } catch {
      return '';
    }
  }

  // The page has mounted and its service list has been answered (cards) or has failed.
  async ready(timeout = 60000) {
    await waitFor('the page to show the service list or its error', () =>
      this.session.execute(`const main = document.getElementById('main');
        if (!main || !document.querySelector('[data-testid=connection]')) return false;
        return main.querySelector('article[data-unit]') !== null ||
          [...main.querySelectorAll('button')].some((b) => /^(Reintentar|Retry)$/.test(b.textContent.trim()));`), { timeout });
  }

  // The page as the driver captures it; the X screen when the window is not shown (a hidden
  // window paints nothing, so the driver has nothing to give) or the capture fails.
  async screenshot(name) {
    if (xwindow.state() !== 'viewable') {
      console.log(`  ${name}: the window is not shown; the X screen instead`);
      return savePicture(name);
    }
    try {
      return savePicture(name, await this.session.screenshot());
    } catch (error) {
      console.log(`  ${name}: no capture from the driver (${error.message}); the X screen instead`);
      return savePicture(name);
    }
  }

  // Ends the WebDriver session (the driver ends the program) and waits until the process is gone.
  async quit() {
    let pid = null;
    try {
      pid = this.pid;
    } catch {
      /* never started */
    }
    await this.session.quit().catch(() => {
      /* the window may be gone already: the session ends either way */
    });
    if (pid === null) return;
    try {
      await waitFor(`application ${pid} to exit`, () => !alive(pid), { timeout: 15000 });
    } catch {
      process.kill(pid, 'SIGKILL');
      await waitFor(`application ${pid} to die`, () => !alive(pid), { timeout: 5000 });
    }
  }
}

// Starts the executable directly, as a desktop would (no WebDriver). `exit` resolves with its
// exit status, or rejects after `timeout` ms, when the process is killed; `stderr()` is what it
// has written so far.
export function startDirect(home, { args = [], timeout = 30000 } = {}) {
  const child = spawn(tier.binary, args, {
    env: { ...process.env, ...appEnvironment(home) },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  fs.writeFileSync(path.join(home, `direct-${child.pid}.pid`), String(child.pid));
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exit = new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`the program did not exit within ${timeout} ms; stderr: ${stderr}`));
    }, timeout);
    child.on('exit', (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, stderr });
    });
  });
  return { child, exit, stderr: () => stderr };
}

// A second launch: runs the executable directly and resolves with its exit status.
export function runDirect(home, options) {
  return startDirect(home, options).exit;
}

export { sleep, waitFor };
