#pragma once
// Certificates: the development certificate authority of corvane-assets. On first use it creates,
// in a folder of the caller's choice, a self-signed CA ("ca.pem", key "ca.key") and a server
// certificate signed by it ("server.pem", key "server.key") for localhost, 127.0.0.1, ::1 and any
// extra host names given; later runs reuse them. Clients trust the server by naming ca.pem as
// their CA file, so certificate checks stay on. Keys are written 0600 in a 0700 folder.
#include <string>
#include <vector>

namespace AssetServer {

struct CertificateFiles {
    std::string caCertificate;
    std::string serverCertificate;
    std::string serverKey;
};

/// Creates the four files in `folder` unless they are all there; throws std::runtime_error with
/// the reason when that fails. `hosts` are names or addresses added to the server certificate.
CertificateFiles EnsureCertificates(const std::string& folder, const std::vector<std::string>& hosts = {});

}  // namespace AssetServer
