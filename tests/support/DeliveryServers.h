#pragma once
// The loopback FTP and mail servers of the test run (tests/harness/delivery-servers).
#include <map>
#include <string>

// Their folder as this program sees it (Z:\...\), with a trailing backslash:
// ftp\ holds the uploads of the build's account, mail\ one file per message.
std::wstring DeliveryServersFolder();
// "ftp", "smtp", "silent" (accepts, never answers) and "stalling" (answers STOR
// before it connects, see delivery_servers.py) to their ports; empty
// when the servers do not run.
std::map<std::string, unsigned> DeliveryServerPorts();
