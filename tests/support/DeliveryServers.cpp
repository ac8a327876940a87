/*
 * Maps server names to ports from the "ports" file in the servers' folder, one name=port per line;
 * without the file the map is empty.
 */
#include "DeliveryServers.h"

#include "common/FileIO.h"

#include <optional>
#include <sstream>

std::wstring DeliveryServersFolder() { return PATHMENDER_DELIVERY_SERVERS; }

std::map<std::string, unsigned> DeliveryServerPorts() {
  std::map<std::string, unsigned> ports;
  const std::optional<std::string> text = ReadFileIfExists(DeliveryServersFolder() + L"ports");
  if (!text) return ports;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    const size_t equals = line.find('=');
    // Lines without '=' are skipped, and a later line overwrites an earlier one of the same name.
    if (equals != std::string::npos)
      ports[line.substr(0, equals)] = static_cast<unsigned>(std::stoul(line.substr(equals + 1)));
  }
  return ports;
}
