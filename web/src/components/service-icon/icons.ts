import {
  siApache,
  siApachecassandra,
  siApachekafka,
  siApachetomcat,
  siCaddy,
  siCockpit,
  siContainerd,
  siDocker,
  siElasticsearch,
  siGitea,
  siGrafana,
  siInfluxdb,
  siJellyfin,
  siJenkins,
  siK3s,
  siKubernetes,
  siMariadb,
  siMeilisearch,
  siMinio,
  siMongodb,
  siMysql,
  siNeo4j,
  siNginx,
  siNodedotjs,
  siOllama,
  siOpenvpn,
  siPhp,
  siPlex,
  siPm2,
  siPodman,
  siPostgresql,
  siPrometheus,
  siRabbitmq,
  siRedis,
  siSyncthing,
  siTailscale,
  siTraefikproxy,
  siVirtualbox,
  siWireguard,
  siZerotier,
} from 'simple-icons';
import {
  Bluetooth,
  Box,
  Cog,
  Database,
  Globe,
  Layers,
  MessageSquare,
  Network,
  Printer,
  Server,
  Terminal,
  Wrench,
  type LucideIcon,
} from 'lucide-react';
import type { ServiceCategory } from '../../api/types';

export interface BrandIcon {
  /** One filled path on a 24 × 24 grid. */
  path: string;
  /** Brand colour without the leading "#". */
  hex: string;
}

const brand = (glyph: { path: string }, hex: string): BrandIcon => ({ path: glyph.path, hex });

export const brandIcons: Record<string, BrandIcon | undefined> = {
  nginx: brand(siNginx, '009639'),
  apache: brand(siApache, 'D22128'),
  caddy: brand(siCaddy, '1F88C0'),
  tomcat: brand(siApachetomcat, 'F8DC75'),
  traefik: brand(siTraefikproxy, '24A1C1'),
  mariadb: brand(siMariadb, '003545'),
  mysql: brand(siMysql, '4479A1'),
  postgresql: brand(siPostgresql, '4169E1'),
  redis: brand(siRedis, 'FF4438'),
  mongodb: brand(siMongodb, '47A248'),
  elasticsearch: brand(siElasticsearch, '005571'),
  influxdb: brand(siInfluxdb, '22ADF6'),
  neo4j: brand(siNeo4j, '4581C3'),
  cassandra: brand(siApachecassandra, '1287B1'),
  meilisearch: brand(siMeilisearch, 'FF5CAA'),
  minio: brand(siMinio, 'C72E49'),
  php: brand(siPhp, '777BB4'),
  node: brand(siNodedotjs, '5FA04E'),
  docker: brand(siDocker, '2496ED'),
  containerd: brand(siContainerd, '575757'),
  podman: brand(siPodman, '892CA0'),
  virtualbox: brand(siVirtualbox, '2F61B4'),
  k3s: brand(siK3s, 'FFC61C'),
  kubernetes: brand(siKubernetes, '326CE5'),
  rabbitmq: brand(siRabbitmq, 'FF6600'),
  kafka: brand(siApachekafka, '231F20'),
  pm2: brand(siPm2, '2B037A'),
  jenkins: brand(siJenkins, 'D24939'),
  grafana: brand(siGrafana, 'F46800'),
  prometheus: brand(siPrometheus, 'E6522C'),
  gitea: brand(siGitea, '609926'),
  ollama: brand(siOllama, '000000'),
  syncthing: brand(siSyncthing, '0891D1'),
  jellyfin: brand(siJellyfin, '00A4DC'),
  plex: brand(siPlex, 'EBAF00'),
  cockpit: brand(siCockpit, '2A7AE2'),
  tailscale: brand(siTailscale, '242424'),
  wireguard: brand(siWireguard, '88171A'),
  openvpn: brand(siOpenvpn, 'EA7E20'),
  zerotier: brand(siZerotier, 'FFB441'),
};

export const genericIcons: Record<string, LucideIcon | undefined> = {
  web: Globe,
  database: Database,
  messaging: MessageSquare,
  tools: Wrench,
  vm: Box,
  ssh: Terminal,
  network: Network,
  bluetooth: Bluetooth,
  printer: Printer,
  service: Cog,
};

export const categoryIcons: Record<ServiceCategory, LucideIcon> = {
  web: Globe,
  database: Database,
  runtime: Server,
  containers: Box,
  messaging: MessageSquare,
  tools: Wrench,
  network: Network,
  system: Layers,
};

export const defaultIconColor = '#7c7c96';

export type IconSize = 'sm' | 'md' | 'lg';

export const iconSizes: Record<IconSize, { tile: string; glyph: number }> = {
  sm: { tile: 'size-7 rounded-lg', glyph: 14 },
  md: { tile: 'size-11 rounded-xl', glyph: 22 },
  lg: { tile: 'size-16 rounded-2xl', glyph: 32 },
};

type NameTest = (name: string) => boolean;
const startsWith = (prefix: string): NameTest => (name) => name.startsWith(prefix);
const oneOf = (...names: string[]): NameTest => (name) => names.includes(name);

export const processIconRules: readonly (readonly [NameTest, string])[] = [
  [startsWith('nginx'), 'nginx'],
  [oneOf('apache2', 'httpd'), 'apache'],
  [oneOf('mariadb', 'mariadbd', 'mysqld'), 'mariadb'],
  [startsWith('postgres'), 'postgresql'],
  [startsWith('redis'), 'redis'],
  [startsWith('mongod'), 'mongodb'],
  [startsWith('php'), 'php'],
  [oneOf('node', 'npm', 'bun', 'deno'), 'node'],
  [oneOf('dockerd', 'docker'), 'docker'],
  [startsWith('containerd'), 'containerd'],
  [startsWith('podman'), 'podman'],
  [oneOf('ssh', 'sshd', 'ssh-agent'), 'ssh'],
  [oneOf('cupsd'), 'printer'],
];

export function processIconKey(name: string): string | undefined {
  return processIconRules.find(([test]) => test(name))?.[1];
}
