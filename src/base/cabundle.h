// Where the system keeps its trusted certificate authorities. A program that carries its own
// TLS library cannot know at build time which distribution it will run on, so it looks, at
// run time, in the places each one uses, after the SSL_CERT_FILE and SSL_CERT_DIR a player or
// a distribution may set.
#pragma once
#include <functional>
#include <string>

struct caBundle {
  std::string file;  // a PEM file of certificates, or ""
  std::string dir;   // a folder of hashed certificate files (OpenSSL's c_rehash form), or ""
};

// The bundle: SSL_CERT_FILE when it names one, else the first of the bundle files of Debian
// and Ubuntu, Fedora, Arch and SteamOS, openSUSE. The folder: SSL_CERT_DIR when it names one,
// else, only when no bundle was found, the system's folder of hashed certificates.
// `root` is put before every system path (tests give a folder of their own; "" is the
// system); `env` reads a variable. Only a regular file counts as a bundle, so nothing that
// could block a read (a FIFO, a device) is ever handed on.
caBundle findCaBundle(const std::string& root, const std::function<std::string(const char*)>& env);
// The system's answer, looked up once.
const caBundle& systemCaBundle();
