// A small W3C WebDriver client over the built-in fetch: just the commands the scenarios use.

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(command, status, body) {
    const value = body?.value ?? {};
    super(`${command}: ${value.error ?? `HTTP ${status}`}${value.message ? `: ${value.message}` : ''}`);
    this.code = value.error;
  }
}

// No driver command of these scenarios takes this long; a hung driver fails the scenario.
const COMMAND_LIMIT_MS = 120000;
// A capture comes back within a few seconds once the page paints (see Session.screenshot).
const CAPTURE_LIMIT_MS = 30000;

async function call(base, method, path, body, limit = COMMAND_LIMIT_MS) {
  let response;
  let text;
  try {
    response = await fetch(`${base}${path}`, {
      method,
      signal: AbortSignal.timeout(limit),
      headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    text = await response.text();
  } catch (error) {
    if (error.name !== 'TimeoutError') throw error;
    throw new Error(`${method} ${path}: no answer within ${limit / 1000} s`);
  }
  let parsed;
  try {
    parsed = text ? JSON.parse(text) : {};
  } catch {
    throw new Error(`${method} ${path}: not JSON (HTTP ${response.status}): ${text.slice(0, 200)}`);
  }
  if (!response.ok) throw new WebDriverError(`${method} ${path}`, response.status, parsed);
  return parsed.value;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it returns something truthy; the last error or value explains a timeout.
export async function waitFor(what, probe, { timeout = 15000, interval = 150 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
      last = value;
    } catch (error) {
      last = error;
    }
    if (Date.now() >= deadline) {
      const detail = last instanceof Error ? last.message : JSON.stringify(last);
      throw new Error(`timed out after ${timeout} ms waiting for ${what} (last: ${detail})`);
    }
    await sleep(interval);
  }
}

const STALE = 'stale element reference';

// Runs `command`; when the page has replaced the element's node meanwhile (a list re-rendered,
// a row remounted), finds the element again with `locate` and runs the command on the new node.
async function onFreshNode(element, command) {
  for (let attempt = 1; ; attempt += 1) {
    try {
      return await command();
    } catch (error) {
      if (error.code !== STALE || !element.locate || attempt >= 5) throw error;
      const fresh = await waitFor('the replaced element to be found again', () => element.locate(), { timeout: 5000 });
      element.id = fresh.id;
    }
  }
}

export class Element {
  constructor(session, id) {
    this.session = session;
    this.id = id;
    // Finds the element again by what found it (a selector, a text); set by the finder. Without
    // it a replaced node is an error.
    this.locate = null;
  }
  get path() {
    return `/element/${this.id}`;
  }
  toJSON() {
    return { [ELEMENT_KEY]: this.id };
  }
  // Cards glide and toasts slide in: while they move, the driver may find the element outside
  // the view or under another one, so a click is retried for a while.
  click({ timeout = 10000 } = {}) {
    return onFreshNode(this, async () => {
      const deadline = Date.now() + timeout;
      await this.settle();
      for (;;) {
        try {
          return await this.session.cmd('POST', `${this.path}/click`, {});
        } catch (error) {
          const moving = error.code === 'element not interactable' || error.code === 'element click intercepted';
          if (!moving || Date.now() >= deadline) throw error;
          await sleep(200);
        }
      }
    });
  }
  // Waits (a few seconds at most) until the element stops moving, so a click lands on it.
  async settle() {
    let last = null;
    for (let i = 0; i < 30; i += 1) {
      const box = await this.session.execute(
        'const r = arguments[0].getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(",")', this);
      if (box === last) return;
      last = box;
      await sleep(120);
    }
  }

  type(text) {
    return onFreshNode(this, () => this.session.cmd('POST', `${this.path}/value`, { text }));
  }
  // The text content: the driver's rendered text leaves out text cut off with an ellipsis.
  text() {
    return onFreshNode(this, () => this.session.execute('return arguments[0].textContent', this));
  }
  attribute(name) {
    return onFreshNode(this, () => this.session.cmd('GET', `${this.path}/attribute/${encodeURIComponent(name)}`));
  }
  displayed() {
    return onFreshNode(this, () => this.session.cmd('GET', `${this.path}/displayed`));
  }
  find(css) {
    return onFreshNode(this, async () => {
      const found = this.session.wrap(await this.session.cmd('POST', `${this.path}/element`, { using: 'css selector', value: css }));
      found.locate = () => this.find(css);
      return found;
    });
  }
  // Moves the pointer over the element (rows that show their buttons on hover).
  hover() {
    return onFreshNode(this, async () => {
      await this.session.cmd('POST', '/actions', {
        actions: [
          {
            type: 'pointer',
            id: 'mouse',
            parameters: { pointerType: 'mouse' },
            actions: [{ type: 'pointerMove', duration: 0, origin: this.toJSON(), x: 0, y: 0 }],
          },
        ],
      });
      await this.session.cmd('DELETE', '/actions');
    });
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  static async create(base, capabilities) {
    const value = await call(base, 'POST', '/session', { capabilities: { alwaysMatch: capabilities } });
    return new Session(base, value.sessionId, value.capabilities);
  }

  cmd(method, path, body, limit) {
    return call(this.base, method, `/session/${this.id}${path}`, body, limit);
  }

  wrap(value) {
    if (Array.isArray(value)) return value.map((v) => this.wrap(v));
    if (value && typeof value === 'object' && ELEMENT_KEY in value) return new Element(this, value[ELEMENT_KEY]);
    return value;
  }

  async quit() {
    await call(this.base, 'DELETE', `/session/${this.id}`);
  }

  async find(css) {
    const found = this.wrap(await this.cmd('POST', '/element', { using: 'css selector', value: css }));
    found.locate = () => this.find(css);
    return found;
  }

  async findAll(css) {
    return this.wrap(await this.cmd('POST', '/elements', { using: 'css selector', value: css }));
  }

  // Runs a function body in the page; elements in `args` are passed as DOM nodes.
  async execute(script, ...args) {
    return this.wrap(await this.cmd('POST', '/execute/sync', { script, args }));
  }

  // The first element matching `css` (a displayed one, unless `visible` is false), or null.
  async firstMatch(css, { visible = true } = {}) {
    for (const element of await this.findAll(css)) {
      if (!visible || (await element.displayed())) {
        element.locate = () => this.firstMatch(css, { visible });
        return element;
      }
    }
    return null;
  }

  // Waits until `css` matches an element (a displayed one, unless `visible` is false).
  waitFind(css, { timeout = 15000, visible = true } = {}) {
    return waitFor(`element ${css}`, () => this.firstMatch(css, { visible }), { timeout });
  }

  // The page as shown. WebKit answers a capture after the web process next paints. Without
  // accelerated compositing (no GPU, or WEBKIT_DISABLE_COMPOSITING_MODE) a page where nothing
  // changes paints nothing, and the capture would wait forever: while it waits, a transparent
  // pixel of our own is repainted. A hidden window paints nothing whatever changes.
  async screenshot() {
    const capture = this.cmd('GET', '/screenshot', undefined, CAPTURE_LIMIT_MS);
    const answered = capture.then(() => true, () => true);
    const inPage = (script) => this.cmd('POST', '/execute/sync', { script, args: [] }, 5000).catch(() => {});
    try {
      do await inPage(REPAINT);
      while (!(await Promise.race([answered, sleep(250).then(() => false)])));
      return Buffer.from(await capture, 'base64');
    } finally {
      await inPage(`document.getElementById(${JSON.stringify(REPAINT_ID)})?.remove()`);
    }
  }
}

const REPAINT_ID = 'halvern-e2e-repaint';
// Each run changes the pixel's colour, always fully transparent, so that WebKit repaints it.
const REPAINT = `let pixel = document.getElementById(${JSON.stringify(REPAINT_ID)});
  if (!pixel) {
    pixel = document.createElement('div');
    pixel.id = ${JSON.stringify(REPAINT_ID)};
    pixel.setAttribute('aria-hidden', 'true');
    pixel.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none';
    document.body.appendChild(pixel);
  }
  pixel.style.backgroundColor = pixel.style.backgroundColor === 'rgba(0, 0, 0, 0)' ? 'rgba(255, 255, 255, 0)' : 'rgba(0, 0, 0, 0)';`;

export async function driverStatus(base) {
  return call(base, 'GET', '/status');
}
