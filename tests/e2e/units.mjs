// The test units written into the booted systemd before the scenarios. Names are chosen so the
// built-in catalogue puts them in known categories; descriptions are ours, so cards can be told
// apart from the machine's real services.

const simple = (description) => `[Unit]
Description=${description}

[Service]
Type=simple
ExecStart=/bin/sleep infinity
`;

export const BROKEN_LINE = 'hve2e-broken: cannot read /etc/hve2e/settings.conf (code 3)';
export const RELEASE_FILE = '/run/hve2e-release';

export const units = {
  // name: [expected category, display name, unit text, where]
  'tomcat-hve2e.service': ['web', 'Apache Tomcat', simple('Halvern e2e servlet box')],
  'redis-hve2e.service': ['database', 'Redis', simple('Halvern e2e cache store')],
  'php8.9-fpm.service': ['runtime', 'PHP 8.9 FPM', simple('Halvern e2e FastCGI pool')],
  'podman-hve2e.service': ['containers', 'Podman', simple('Halvern e2e pod runner')],
  'kafka-hve2e.service': ['messaging', 'Apache Kafka', simple('Halvern e2e event log')],
  'pm2-hve2e.service': ['tools', 'PM2', simple('Halvern e2e process keeper')],
  'hve2e-broken.service': ['system', 'hve2e-broken', `[Unit]
Description=Halvern e2e unit that fails on start

[Service]
Type=oneshot
ExecStart=/bin/sh -c 'echo "${BROKEN_LINE}"; exit 3'
`],
  'hve2e-boot.service': ['system', 'hve2e-boot', `[Unit]
Description=Halvern e2e unit with an install section

[Service]
Type=simple
ExecStart=/bin/sleep infinity

[Install]
WantedBy=multi-user.target
`, 'persistent'],
  // A start-on-launch stack: the first unit's start job ends only once the test releases it, so
  // the page is surely listening when "stack-finished" comes.
  'syncthing-hve2e.service': ['tools', 'Syncthing', `[Unit]
Description=Halvern e2e gate that waits for the test

[Service]
Type=oneshot
RemainAfterExit=yes
ExecStart=/bin/sh -c 'while [ ! -e ${RELEASE_FILE} ]; do sleep 0.1; done'
`],
  'varnish-hve2e.service': ['web', 'Varnish', simple('Halvern e2e front cache')],
};

export const descriptionOf = (name) => /Description=(.*)/.exec(units[name][2])[1];
