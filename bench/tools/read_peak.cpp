// The peak memory of reading one large statement file, as the import does
// it: the file read whole, decoded and handed to its reader. Writes a file
// of the chosen shape (in small pieces, so that writing it costs little
// memory), reads it and prints the process's peak resident size beside the
// file's size. Usage:
//   quorly_read_peak SHAPE MEGABYTES [FOLDER]
// SHAPE:
//   ofx-markup    OFX whose aggregates are opened and never closed, and whose
//                 elements are mostly empty (the markup of a statement with
//                 no transactions Quorly can read)
//   ofx-tags      the same with the shortest tags, two names alternating
//   ofx-distinct  unclosed empty tags of short names, never the same twice
//   ofx-noend     a statement with no end tags at all and readable
//                 transactions (a result in proportion to the file)
//   ofx-closed    the same statement with every aggregate closed
//   csv-tiny      tiny comma-separated rows, the last one unreadable
//   csv-blank     tiny comma-separated rows without a date
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "import/read.hpp"

namespace {

using Piece = std::function<void(std::string&, uint64_t)>;

// Appends pieces until the file reaches `bytes`, then the tail.
void write_file(const std::string& path, const std::string& head, const Piece& piece, const std::string& tail,
                uint64_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string buf = head;
    uint64_t written = 0;
    for (uint64_t i = 0;; ++i) {
        piece(buf, i);
        if (buf.size() >= (1u << 20)) {
            written += buf.size();
            out << buf;
            buf.clear();
            if (written >= bytes) break;
        }
    }
    out << tail;
}

const char* const OFX_HEAD = "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\n\r\n<OFX>\r\n";

bool make(const std::string& shape, const std::string& path, uint64_t bytes) {
    if (shape == "ofx-markup") {
        write_file(path, std::string(OFX_HEAD) + "<BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKTRANLIST>\r\n",
                   [](std::string& b, uint64_t) {
                       b += "<STMTTRN><TRNTYPE><DTPOSTED><TRNAMT><FITID><NAME><MEMO><PAYEE><ADDR1><CITY>\r\n";
                   },
                   "", bytes);
    } else if (shape == "ofx-tags") {
        write_file(path, OFX_HEAD, [](std::string& b, uint64_t) { b += "<A><B>"; }, "", bytes);
    } else if (shape == "ofx-distinct") {
        write_file(path, OFX_HEAD,
                   [](std::string& b, uint64_t i) {
                       // Letters only: no name repeats until the fourth letter wraps.
                       b += '<';
                       for (uint64_t n = i + 26 * 26; n > 0; n /= 26) b += static_cast<char>('A' + n % 26);
                       b += '>';
                   },
                   "", bytes);
    } else if (shape == "ofx-noend") {
        write_file(path, std::string(OFX_HEAD) +
                             "<SIGNONMSGSRSV1><SONRS><FI><ORG>First Bank<FID>1001<BANKMSGSRSV1><STMTTRNRS><STMTRS>"
                             "<CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>000123456789<ACCTTYPE>CHECKING"
                             "<BANKTRANLIST><DTSTART>20240101<DTEND>20261215\r\n",
                   [](std::string& b, uint64_t i) {
                       char line[200];
                       std::snprintf(line, sizeof line,
                                     "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024%02u%02u<TRNAMT>-%u.%02u<FITID>F%u"
                                     "<NAME>Payee %u<MEMO>Card purchase\r\n",
                                     static_cast<unsigned>(1 + i % 12), static_cast<unsigned>(1 + i % 28),
                                     static_cast<unsigned>(i % 500), static_cast<unsigned>(i % 100),
                                     static_cast<unsigned>(i), static_cast<unsigned>(i % 300));
                       b += line;
                   },
                   "<LEDGERBAL><BALAMT>12345.67<DTASOF>20261215\r\n", bytes);
    } else if (shape == "ofx-closed") {
        write_file(path, std::string(OFX_HEAD) +
                             "<SIGNONMSGSRSV1><SONRS><FI><ORG>First Bank<FID>1001</FI></SONRS></SIGNONMSGSRSV1>"
                             "<BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>USD<BANKACCTFROM><BANKID>1<ACCTID>000123456789"
                             "<ACCTTYPE>CHECKING</BANKACCTFROM><BANKTRANLIST><DTSTART>20240101<DTEND>20261215\r\n",
                   [](std::string& b, uint64_t i) {
                       char line[200];
                       std::snprintf(line, sizeof line,
                                     "<STMTTRN><TRNTYPE>DEBIT<DTPOSTED>2024%02u%02u<TRNAMT>-%u.%02u<FITID>F%u"
                                     "<NAME>Payee %u<MEMO>Card purchase</STMTTRN>\r\n",
                                     static_cast<unsigned>(1 + i % 12), static_cast<unsigned>(1 + i % 28),
                                     static_cast<unsigned>(i % 500), static_cast<unsigned>(i % 100),
                                     static_cast<unsigned>(i), static_cast<unsigned>(i % 300));
                       b += line;
                   },
                   "</BANKTRANLIST><LEDGERBAL><BALAMT>12345.67<DTASOF>20261215</LEDGERBAL></STMTRS></STMTTRNRS>"
                   "</BANKMSGSRSV1></OFX>\r\n",
                   bytes);
    } else if (shape == "csv-tiny") {
        write_file(path, "Date,Amount\n", [](std::string& b, uint64_t) { b += "1/2/21,1\n"; }, "1/2/21,x\n",
                   bytes);
    } else if (shape == "csv-blank") {
        write_file(path, "Date,Amount\n", [](std::string& b, uint64_t) { b += ",1\n"; }, "1/2/21,1\n", bytes);
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SHAPE MEGABYTES [FOLDER]\n", argv[0]);
        return 2;
    }
    const std::string shape = argv[1];
    const uint64_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    const std::string folder = argc > 3 ? argv[3] : "/tmp";
    const std::string path = folder + "/quorly_read_peak_" + std::to_string(getpid()) + "." +
                             (shape.rfind("csv", 0) == 0 ? "csv" : "ofx");
    if (!make(shape, path, bytes)) {
        std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
        return 2;
    }
    import::FileBytes file = import::read_statement_file(path);
    std::remove(path.c_str());
    if (!file.bytes) {
        std::fprintf(stderr, "couldn't read: %s\n", file.error.c_str());
        return 1;
    }
    const double size = static_cast<double>(file.bytes->size());
    import::StatementFile read = import::read_statement(*file.bytes, false, "statement");
    file.bytes.reset();

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const double peak = static_cast<double>(after.ru_maxrss) * 1024.0;
    std::string outcome = read.result.parsed ? std::to_string(read.result.parsed->rows.size()) + " lines"
                                             : read.result.error;
    if (outcome.size() > 60) outcome = outcome.substr(0, 57) + "...";
    std::printf("%-13s file %7.1f MB  peak %8.1f MB  %5.2f bytes per byte  (%s)\n", shape.c_str(), size / 1e6,
                peak / 1e6, peak / size, outcome.c_str());
    return 0;
}
