#pragma once

#include "cards/Card.h"
#include "mibexport/PackagePath.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace ardelon::card {

namespace fs = std::filesystem;

// Metadata and description files are small; anything larger is no package file and is
// refused unread (a 2 GB hashes.txt must not fill the memory).
inline constexpr std::size_t kListLimit = 16u << 20;
inline constexpr std::size_t kIconLimit = 4u << 20;

// Names on a card in any case of their letters, never followed through a link.
using package::childNoCase;
using package::resolveBelow;
// A regular file (not a link, FIFO or device)?
bool isRegular(const fs::path& p);
bool isFolder(const fs::path& p);
// The bytes of a regular file of at most `limit` bytes; throws Error naming it otherwise.
std::string readSmall(const fs::path& p, std::size_t limit = kListLimit);

// Every regular file below `folder` (links and other entries go to `odd`), sorted.
std::vector<fs::path> regularFiles(const fs::path& folder, std::vector<fs::path>* odd = nullptr);

// The packages the card holds, found from their metadata files, with their categories
// unless `headerOnly`. Problems met while reading go to `problems`.
std::vector<CardPackage> findPackages(const fs::path& root, std::vector<CardProblem>& problems, bool headerOnly,
                                      bool withIcons = false);

// A read-only, immutable connection to a database on the card: nothing is written to
// it or beside it (no journal, no hot-journal rollback).
class ReadOnlyDb {
public:
    explicit ReadOnlyDb(const std::string& path);
    ~ReadOnlyDb();
    ReadOnlyDb(const ReadOnlyDb&) = delete;
    ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;
    // Runs a query, handing each row to `row`; throws Error naming the file.
    void query(const std::string& sql, const std::function<void(sqlite3_stmt*)>& row);
    bool hasTable(const std::string& name);
    std::vector<std::string> columns(const std::string& table);

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

std::string columnText(sqlite3_stmt* st, int i);

} // namespace ardelon::card
