#include "poifiles/PoiTables.h"

#include "common/Error.h"
#include "common/Translator.h"
#include "poifiles/PoiText.h"

#include <csv.h>

#include <array>
#include <cstdlib>
#include <exception>

namespace ardelon {

namespace {

// libcsv grows a field's buffer through this: a field far beyond any POI text is refused
// here, before an unterminated quote can pull a whole file into one field.
void* cappedRealloc(void* block, std::size_t size) {
    if (size > 2 * poitext::kMaxFieldBytes + 4096)
        return nullptr;
    return std::realloc(block, size);
}

int onlySpace(unsigned char c) {
    return c == ' ';
}

bool hasPrefix(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

} // namespace

TextCodec detectCsvEncoding(std::string_view bytes, const TextCodec& ansi, std::size_t& bomSize) {
    bomSize = 0;
    if (hasPrefix(bytes, "\xEF\xBB\xBF")) {
        bomSize = 3;
        return TextCodec(TextEncoding::Utf8);
    }
    if (hasPrefix(bytes, "\xFF\xFE"))
        return bomSize = 2, TextCodec(TextEncoding::Utf16LE);
    if (hasPrefix(bytes, "\xFE\xFF"))
        return bomSize = 2, TextCodec(TextEncoding::Utf16BE);
    // UTF-16 without a mark: text of Latin letters has a zero in every other byte.
    const std::size_t sample = std::min<std::size_t>(bytes.size() & ~std::size_t(1), 4096);
    std::size_t evenZeros = 0, oddZeros = 0;
    for (std::size_t i = 0; i < sample; ++i)
        if (bytes[i] == '\0')
            ++(i % 2 ? oddZeros : evenZeros);
    if (sample >= 4 && oddZeros * 3 > sample / 2 && evenZeros * 10 < oddZeros)
        return TextCodec(TextEncoding::Utf16LE);
    if (sample >= 4 && evenZeros * 3 > sample / 2 && oddZeros * 10 < evenZeros)
        return TextCodec(TextEncoding::Utf16BE);
    if (isValidUtf8(bytes))
        return TextCodec(TextEncoding::Utf8);
    return ansi;
}

char detectCsvDelimiter(std::string_view text) {
    static constexpr char kCandidates[] = {';', '\t', '|', ','};
    char best = ',';
    std::size_t bestAgreeing = 0;
    for (char d : kCandidates) {
        // Per record (quotes respected, so line breaks in quoted fields stay inside):
        // how many delimiters; records agreeing with the first one count.
        std::size_t first = 0, current = 0, records = 0, agreeing = 0;
        bool quoted = false;
        for (std::size_t i = 0; i < text.size() && records < 30; ++i) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == d) {
                ++current;
            } else if (!quoted && (c == '\n' || c == '\r')) {
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                if (records == 0)
                    first = current;
                if (current == first)
                    ++agreeing;
                ++records;
                current = 0;
            }
        }
        if (records == 0 || (current > 0 && records < 30)) { // a last line without a line break
            if (records == 0)
                first = current;
            if (current == first)
                ++agreeing;
        }
        if (first == 0)
            continue;
        // Ties go to the earlier candidate: a file with ";" between its fields often has
        // decimal commas in every line too, the other way round hardly ever.
        if (agreeing > bestAgreeing) {
            best = d;
            bestAgreeing = agreeing;
        }
    }
    return best;
}

namespace {

class CsvParser {
public:
    CsvParser(char delimiter, PoiTableBuilder& builder) : m_builder(builder) {
        csv_init(&m_parser, 0);
        csv_set_delim(&m_parser, static_cast<unsigned char>(delimiter));
        csv_set_space_func(&m_parser, onlySpace);
        csv_set_realloc_func(&m_parser, cappedRealloc);
    }
    ~CsvParser() { csv_free(&m_parser); }
    CsvParser(const CsvParser&) = delete;
    CsvParser& operator=(const CsvParser&) = delete;

    void feed(std::string_view text) {
        const std::size_t used = csv_parse(&m_parser, text.data(), text.size(), onField, onRow, this);
        check(used != text.size());
    }

    void finish() {
        check(false);
        // libcsv would close the field quietly (its strict end needs strict quoting all
        // through); a quote left open swallowed the rest of the file, which is worth saying.
        constexpr int kFieldBegun = 2;
        if (m_parser.quoted && m_parser.pstate == kFieldBegun)
            throw Error(fmt(tr("Row %lld, column %d: the quoted field is not closed"), m_row + 1,
                            static_cast<int>(m_used + 1)));
        check(csv_fini(&m_parser, onField, onRow, this) != 0);
    }

private:
    void check(bool libraryFailed) {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (libraryFailed) {
            if (csv_error(&m_parser) == CSV_ENOMEM)
                throw Error(fmt(tr("Row %lld, column %d: field longer than %d KiB"), m_row + 1,
                                static_cast<int>(m_used + 1), static_cast<int>(poitext::kMaxFieldBytes / 1024)));
            throw Error(fmt(tr("Row %lld, column %d: %s"), m_row + 1, static_cast<int>(m_used + 1),
                            csv_strerror(csv_error(&m_parser))));
        }
    }

    static void onField(void* data, std::size_t size, void* self) {
        auto* p = static_cast<CsvParser*>(self);
        if (p->m_failure)
            return;
        if (size > poitext::kMaxFieldBytes) {
            try {
                throw Error(fmt(tr("Row %lld, column %d: field longer than %d KiB"), p->m_row + 1,
                                static_cast<int>(p->m_used + 1), static_cast<int>(poitext::kMaxFieldBytes / 1024)));
            } catch (...) {
                p->m_failure = std::current_exception();
            }
            return;
        }
        if (p->m_used == p->m_cells.size())
            p->m_cells.emplace_back();
        p->m_cells[p->m_used++].assign(static_cast<const char*>(data), size);
    }

    static void onRow(int, void* self) {
        auto* p = static_cast<CsvParser*>(self);
        if (p->m_failure)
            return;
        ++p->m_row;
        try {
            p->m_cells.resize(p->m_used);
            p->m_builder.addRow(p->m_cells, p->m_row);
        } catch (...) {
            p->m_failure = std::current_exception();
        }
        p->m_used = 0;
    }

    csv_parser m_parser{};
    PoiTableBuilder& m_builder;
    std::vector<std::string> m_cells;
    std::size_t m_used = 0;
    long long m_row = 0;
    std::exception_ptr m_failure;
};

} // namespace

void parseCSV(std::string_view bytes, const TextCodec& ansi, const PoiTableOptions& options, const PoiSink& sink,
              Progress& progress, char delimiter) {
    progress.setMaximum(static_cast<long long>(bytes.size()));
    std::size_t bomSize = 0;
    const TextCodec codec = detectCsvEncoding(bytes, ansi, bomSize);
    PoiTableBuilder builder(options, sink);
    builder.info().encoding = codec.charsetName();
    std::optional<CsvParser> parser;
    auto start = [&](std::string_view firstText) {
        if (!delimiter)
            delimiter = detectCsvDelimiter(firstText.substr(0, 64 * 1024));
        builder.info().delimiter = delimiter;
        parser.emplace(delimiter, builder);
    };
    constexpr std::size_t kPiece = 256 * 1024;
    if (codec.encoding() == TextEncoding::Utf8) {
        // UTF-8 needs no decoding: the bytes go to the parser as they are. Only a file whose
        // byte-order mark claims UTF-8 can still hold broken sequences; they become U+FFFD.
        std::string_view text = bytes.substr(bomSize);
        std::string repaired;
        if (bomSize && !isValidUtf8(text)) {
            repaired = sanitizeUtf8(text);
            text = repaired;
        }
        start(text);
        for (std::size_t at = 0; at < text.size(); at += kPiece) {
            parser->feed(text.substr(at, kPiece));
            progress.setPosition(static_cast<long long>(bomSize + std::min(text.size(), at + kPiece)));
        }
    } else {
        poitext::decodeInPieces(bytes, codec, false, [&](std::string_view text, std::size_t end) {
            if (!parser)
                start(text);
            parser->feed(text);
            progress.setPosition(static_cast<long long>(end));
        });
        if (!parser)
            start({});
    }
    parser->finish();
    builder.finish();
    if (options.info)
        *options.info = builder.info();
}

} // namespace ardelon
