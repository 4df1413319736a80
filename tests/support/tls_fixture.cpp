#include "support/tls_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pemtic::testsupport {
namespace {

constexpr std::string_view kCaConfig = R"([req]
distinguished_name = dn
prompt = no
x509_extensions = v3_ca
[dn]
CN = Pemtic Test CA
[v3_ca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
)";

std::string requestConfig(std::string_view commonName) {
    return "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = " + std::string(commonName) + "\n";
}

constexpr std::string_view kServerExtensions = R"(basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,IP:::1,DNS:localhost
authorityKeyIdentifier = keyid
)";

constexpr std::string_view kClientExtensions = R"(basicConstraints = CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = clientAuth
authorityKeyIdentifier = keyid
)";

std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

core::Result<std::unique_ptr<TlsFixture>> TlsFixture::create() {
    std::string templ = (std::filesystem::temp_directory_path() / "pemtic-tls-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) return core::fail(core::systemError("mkdtemp", templ, errno));
    auto fx = std::make_unique<TlsFixture>(Key{}, templ);
    if (auto st = fx->generate(); !st) return core::fail(st.error());
    return fx;
}

TlsFixture::~TlsFixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TlsFixture::writeFile(std::string_view name, std::string_view content) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

core::Status TlsFixture::openssl(const std::string& args) const {
    std::string log = path("openssl.log");
    std::string cmd = "cd " + shellQuote(dir_.string()) + " && openssl " + args + " >" + shellQuote(log) + " 2>&1";
    if (std::system(cmd.c_str()) == 0) return {};
    std::ifstream in(log);
    std::ostringstream text;
    text << in.rdbuf();
    return core::fail("openssl " + args + ": " + text.str());
}

core::Status TlsFixture::generate() const {
    const std::string newKey = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    (void)writeFile("ca.cnf", kCaConfig);
    (void)writeFile("server.cnf", requestConfig("127.0.0.1"));
    (void)writeFile("client.cnf", requestConfig("pemtic test client"));
    (void)writeFile("server.ext", kServerExtensions);
    (void)writeFile("client.ext", kClientExtensions);
    const std::string steps[] = {
        "req -x509 -new " + newKey + " -keyout ca.key -out ca.crt -days 2 -config ca.cnf",
        "req -new " + newKey + " -keyout server.key -out server.csr -config server.cnf",
        "x509 -req -in server.csr -CA ca.crt -CAkey ca.key -set_serial 2 -days 2 -extfile server.ext -out server.crt",
        "req -new " + newKey + " -keyout client.key -out client.csr -config client.cnf",
        "x509 -req -in client.csr -CA ca.crt -CAkey ca.key -set_serial 3 -days 2 -extfile client.ext -out client.crt",
    };
    for (const auto& step : steps)
        if (auto st = openssl(step); !st) return st;
    return {};
}

}  // namespace pemtic::testsupport
