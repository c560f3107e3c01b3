// Certificates for the TLS tests, made as an admin makes them: an authority
// and a server certificate for 127.0.0.1, ::1 and localhost (openssl), and
// the NSS certificate databases NUT's programs read (certutil, pk12util):
// one that trusts the authority, for upsc and upsmon, and one that also
// holds the server's certificate and key, for upsd (CERTIDENT, with the
// database password kNssPassword).
#pragma once

#include <string>

#include "netfixture.h"

namespace tlsfix {

constexpr const char* kOpenssl = "/usr/bin/openssl";
constexpr const char* kCertutil = "/usr/bin/certutil";
constexpr const char* kPk12util = "/usr/bin/pk12util";
constexpr const char* kNssPassword = "dbpass";
constexpr const char* kServerNick = "upsd";

inline bool Installed() {
    return gwnet::Executable(kOpenssl) && gwnet::Executable(kCertutil) &&
           gwnet::Executable(kPk12util);
}

struct Certificates {
    std::string ca;        // the authority's certificate, PEM
    std::string cert;      // the server's, PEM
    std::string key;       // its key, PEM
    std::string otherCa;   // an authority that signed nothing here
    std::string clientDb;  // NSS database trusting ca
    std::string serverDb;  // NSS database with the server's certificate and key
};

inline bool Run(const std::vector<std::string>& argv, const std::string& dir) {
    int status = -1;
    gwnet::RunOutput(argv, dir + "/tls.log", &status);
    return status == 0;
}

// Makes them all under dir; false when a tool failed (its output in
// dir/tls.log). moreNames: further subject names of the server's
// certificate ("IP:10.0.0.1,DNS:ups.example.org").
inline bool Make(const std::string& dir, Certificates& c, const std::string& moreNames = "") {
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1", "-nodes"};
    auto req = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {kOpenssl, "req"};
        argv.insert(argv.end(), ec.begin(), ec.end());
        argv.insert(argv.end(), args.begin(), args.end());
        return Run(argv, dir);
    };
    c.ca = dir + "/ca.pem";
    c.cert = dir + "/server.pem";
    c.key = dir + "/server.key";
    c.otherCa = dir + "/other.pem";
    c.clientDb = dir + "/nss-client";
    c.serverDb = dir + "/nss-server";
    gwnet::WriteFile(dir + "/ext", "subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost" +
                                       (moreNames.empty() ? "" : "," + moreNames) +
                                       "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                                       "extendedKeyUsage=serverAuth\n");
    gwnet::WriteFile(dir + "/nsspw", std::string(kNssPassword) + "\n");
    const std::string pw = dir + "/nsspw";
    if (!req({"-x509", "-keyout", dir + "/ca.key", "-out", c.ca, "-subj", "/CN=Test CA", "-days",
              "2"}) ||
        !req({"-x509", "-keyout", dir + "/other.key", "-out", c.otherCa, "-subj", "/CN=Other CA",
              "-days", "2"}) ||
        !req({"-keyout", c.key, "-out", dir + "/server.csr", "-subj", "/CN=localhost"}) ||
        !Run({kOpenssl, "x509", "-req", "-in", dir + "/server.csr", "-CA", c.ca, "-CAkey",
              dir + "/ca.key", "-CAcreateserial", "-out", c.cert, "-days", "2", "-extfile",
              dir + "/ext"},
             dir) ||
        !Run({kOpenssl, "pkcs12", "-export", "-in", c.cert, "-inkey", c.key, "-certfile", c.ca,
              "-name", kServerNick, "-out", dir + "/server.p12", "-passout", "pass:p12"},
             dir)) {
        return false;
    }
    for (const std::string& db : {c.clientDb, c.serverDb}) {
        mkdir(db.c_str(), 0700);
        if (!Run({kCertutil, "-N", "-d", "sql:" + db, "-f", pw}, dir) ||
            !Run({kCertutil, "-A", "-d", "sql:" + db, "-n", "testca", "-t", "CT,,", "-i", c.ca,
                  "-f", pw},
                 dir)) {
            return false;
        }
    }
    return Run(
        {kPk12util, "-i", dir + "/server.p12", "-d", "sql:" + c.serverDb, "-k", pw, "-W", "p12"},
        dir);
}

}  // namespace tlsfix
