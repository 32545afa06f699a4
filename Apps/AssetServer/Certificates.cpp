// Certificates: a P-256 CA and a server certificate signed by it, with OpenSSL.
#include "Certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include <corvane/platform/IO/File.h>

namespace AssetServer {
namespace {

// The three deleters tie OpenSSL objects to unique_ptr, so a Check that throws halfway through
// EnsureCertificates still frees the keys and certificates made so far.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Callers reduce OpenSSL's failure values, null or a number that is not positive, to `ok`; the
// exception passes through EnsureCertificates to its caller.
void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("creating the certificates: ") + what);
}

Key NewKey() {
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// `issuer` is the certificate whose key will sign `cert`; for the CA both are the same object. The
// context carries both because some values are computed: "hash" is derived from the public key of
// `cert`, and "keyid:always" copies the subject key identifier of `issuer`, which must already
// have one by then.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Check(extension != nullptr, "certificate extension");
    // X509_add_ext appends a copy (-1 means at the end), so the original still belongs to this
    // function and is freed here.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// The result has no issuer and no signature yet. The caller sets the issuer, adds the extensions
// and signs last, because the signature covers all of them.
Cert NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial, int days) {
    Cert cert(X509_new());
    Check(cert != nullptr, "certificate");
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    // Valid from an hour ago, so a client whose clock runs up to an hour slow does not take it for
    // a certificate from the future.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * days);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Corvane development"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    return cert;
}

std::string Pem(const std::function<int(BIO*)>& write) {
    Bio bio(BIO_new(BIO_s_mem()));
    Check(bio && write(bio.get()) == 1, "PEM encoding");
    char* data = nullptr;
    // `data` points into memory owned by `bio`, so the text is copied out before `bio` is freed on
    // return.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

void Save(const std::string& path, const std::string& text, unsigned mode) {
    std::string error;
    if (!Engine::File::WriteAtomic(path, text, mode, &error))
        throw std::runtime_error("writing " + path + ": " + error);
}

bool IsAddress(const std::string& host) {
    // Sixteen bytes hold the longer, IPv6, form; only the success of the parse matters.
    unsigned char buffer[16];
    return inet_pton(AF_INET, host.c_str(), buffer) == 1 || inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

CertificateFiles EnsureCertificates(const std::string& folder, const std::vector<std::string>& hosts) {
    CertificateFiles files{folder + "/ca.pem", folder + "/server.pem", folder + "/server.key"};
    const std::string caKeyPath = folder + "/ca.key";
    // One missing file leads to a whole new set, since a new CA key cannot vouch for an old server
    // certificate. Only existence is tested, so hosts passed later do not change a certificate
    // that is already there.
    if (Engine::File::Exists(files.caCertificate) && Engine::File::Exists(files.serverCertificate) &&
        Engine::File::Exists(files.serverKey) && Engine::File::Exists(caKeyPath))
        return files;
    if (!Engine::File::CreateFolder(folder, 0700)) throw std::runtime_error("cannot create the folder " + folder);

    // Serial numbers only need to differ between the two certificates of one CA.
    Key caKey = NewKey();
    Cert ca = NewCertificate(caKey.get(), "Corvane development CA", 1, 3650);
    // Issuer equal to subject, signed with its own key: this is what makes the CA self-signed.
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // X509_sign returns the size of the signature, or 0 on failure, hence the test for more than
    // 0.
    Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "signing the CA");

    Key serverKey = NewKey();
    Cert server = NewCertificate(serverKey.get(), "localhost", 2, 825);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    // OpenSSL splits this list at commas and each item at its first colon, so "IP:::1" is the type
    // IP with the value ::1. A host "box" adds ",DNS:box"; the three names already listed and
    // empty strings are skipped.
    std::string names = "DNS:localhost,IP:127.0.0.1,IP:::1";
    for (const auto& host : hosts)
        if (host != "localhost" && host != "127.0.0.1" && host != "::1" && !host.empty())
            names += (IsAddress(host) ? ",IP:" : ",DNS:") + host;
    AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
    AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(server.get(), ca.get(), NID_subject_alt_name, names);
    AddExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "signing the server certificate");

    // Keys first: a certificate on disk always has its key beside it.
    Save(caKeyPath,
         Pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, caKey.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
         0600);
    Save(files.serverKey, Pem([&](BIO* b) {
             return PEM_write_bio_PrivateKey(b, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
         }),
         0600);
    Save(files.serverCertificate, Pem([&](BIO* b) { return PEM_write_bio_X509(b, server.get()); }), 0644);
    // Written last: if a first run breaks off earlier, ca.pem is missing and the next call makes a
    // full new set.
    Save(files.caCertificate, Pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); }), 0644);
    return files;
}

}  // namespace AssetServer
