/*
 * Declares the pattern and row types and the compile-time table that maps a unit key to an icon, a
 * category and a display name, with up to two exact or prefix patterns per row. Because the scan
 * stops at the first hit, a broad prefix row placed above a narrower row would hide the narrower
 * one.
 */
#pragma once
// The built-in catalogue of well-known services: constant data, scanned in row order, the first
// matching row wins. Pattern texts are lower case; the key they are matched against is the unit
// name without ".service", ASCII-lower-cased.

#include <array>
#include <string_view>

#include "core/systemd/service_info.hpp"

namespace halvern {

struct NamePattern {
  std::string_view text;  // empty: an unused slot of the row
  // False means the whole key must equal the text, and true means the key need only start with it,
  // so prefix("tomcat") matches "tomcat9".
  bool prefix = false;
};

// Names a prefix pattern, since a plain P{"x"} has `prefix` false and matches only exactly.
constexpr NamePattern prefix(std::string_view text) { return {text, true}; }

struct KnownService {
  // A row given one pattern leaves the second slot value-initialized with an empty text, which the
  // matcher skips.
  std::array<NamePattern, 2> patterns;
  // Several rows share a generic icon key such as "web" or "database" rather than one of their
  // own.
  std::string_view icon;
  ServiceCategory category;
  // A template instance gets its instance appended to this name, so "mariadb@foo" shows as
  // "MariaDB (foo)".
  std::string_view display_name;
};

namespace known_services_detail {
using C = ServiceCategory;
using P = NamePattern;
}  // namespace known_services_detail

// The count of 52 must equal the rows listed. With fewer rows, the rest are value-initialized with
// empty patterns that never match, so nothing warns. With more rows, it does not compile.
inline constexpr std::array<KnownService, 52> KNOWN_SERVICES = [] {
  using namespace known_services_detail;
  // Patterns are compared with the lower-cased key, so "NetworkManager.service" becomes
  // "networkmanager" and matches its row.
  return std::array<KnownService, 52>{{
      {{P{"nginx"}}, "nginx", C::Web, "Nginx"},
      {{P{"apache2"}, P{"httpd"}}, "apache", C::Web, "Apache HTTP Server"},
      {{P{"caddy"}}, "caddy", C::Web, "Caddy"},
      {{P{"lighttpd"}}, "web", C::Web, "lighttpd"},
      {{prefix("tomcat")}, "tomcat", C::Web, "Apache Tomcat"},
      {{P{"traefik"}}, "traefik", C::Web, "Traefik"},
      {{P{"haproxy"}}, "web", C::Web, "HAProxy"},
      {{prefix("varnish")}, "web", C::Web, "Varnish"},
      {{P{"mariadb"}, prefix("mariadb@")}, "mariadb", C::Database, "MariaDB"},
      {{P{"mysql"}, P{"mysqld"}}, "mysql", C::Database, "MySQL"},
      {{prefix("postgresql")}, "postgresql", C::Database, "PostgreSQL"},
      {{prefix("redis")}, "redis", C::Database, "Redis"},
      {{prefix("valkey")}, "redis", C::Database, "Valkey"},
      {{P{"mongod"}, P{"mongodb"}}, "mongodb", C::Database, "MongoDB"},
      {{P{"memcached"}}, "database", C::Database, "Memcached"},
      {{P{"elasticsearch"}}, "elasticsearch", C::Database, "Elasticsearch"},
      {{P{"opensearch"}}, "database", C::Database, "OpenSearch"},
      {{P{"influxdb"}}, "influxdb", C::Database, "InfluxDB"},
      {{P{"neo4j"}}, "neo4j", C::Database, "Neo4j"},
      {{P{"cassandra"}}, "cassandra", C::Database, "Cassandra"},
      {{P{"couchdb"}}, "database", C::Database, "CouchDB"},
      {{P{"meilisearch"}}, "meilisearch", C::Database, "Meilisearch"},
      {{P{"minio"}}, "minio", C::Database, "MinIO"},
      {{P{"docker"}, P{"docker.socket"}}, "docker", C::Containers, "Docker"},
      {{P{"containerd"}}, "containerd", C::Containers, "containerd"},
      {{prefix("podman")}, "podman", C::Containers, "Podman"},
      {{P{"libvirtd"}}, "vm", C::Containers, "libvirt"},
      {{prefix("vboxdrv"), prefix("virtualbox")}, "virtualbox", C::Containers, "VirtualBox"},
      {{P{"k3s"}}, "k3s", C::Containers, "K3s"},
      {{P{"kubelet"}}, "kubernetes", C::Containers, "Kubelet"},
      {{P{"rabbitmq-server"}}, "rabbitmq", C::Messaging, "RabbitMQ"},
      {{P{"mosquitto"}}, "messaging", C::Messaging, "Mosquitto MQTT"},
      {{prefix("kafka")}, "kafka", C::Messaging, "Apache Kafka"},
      {{P{"supervisor"}, P{"supervisord"}}, "tools", C::Tools, "Supervisor"},
      {{prefix("pm2-")}, "pm2", C::Tools, "PM2"},
      {{P{"jenkins"}}, "jenkins", C::Tools, "Jenkins"},
      {{P{"grafana-server"}, P{"grafana"}}, "grafana", C::Tools, "Grafana"},
      {{P{"prometheus"}}, "prometheus", C::Tools, "Prometheus"},
      {{P{"gitea"}}, "gitea", C::Tools, "Gitea"},
      {{P{"ollama"}}, "ollama", C::Tools, "Ollama"},
      {{prefix("syncthing")}, "syncthing", C::Tools, "Syncthing"},
      {{P{"jellyfin"}}, "jellyfin", C::Tools, "Jellyfin"},
      {{P{"plexmediaserver"}}, "plex", C::Tools, "Plex"},
      {{P{"cockpit"}, P{"cockpit.socket"}}, "cockpit", C::Tools, "Cockpit"},
      {{P{"ssh"}, P{"sshd"}}, "ssh", C::Network, "OpenSSH"},
      {{P{"networkmanager"}}, "network", C::Network, "NetworkManager"},
      {{P{"bluetooth"}}, "bluetooth", C::Network, "Bluetooth"},
      {{P{"tailscaled"}}, "tailscale", C::Network, "Tailscale"},
      {{prefix("wg-quick@")}, "wireguard", C::Network, "WireGuard"},
      {{prefix("openvpn")}, "openvpn", C::Network, "OpenVPN"},
      {{P{"zerotier-one"}}, "zerotier", C::Network, "ZeroTier"},
      {{P{"cups"}, P{"cups-browsed"}}, "printer", C::System, "CUPS (impresión)"},
  }};
}();

}  // namespace halvern
