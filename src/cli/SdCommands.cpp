/*
 * Adds the `sd` command group, which needs exactly one of three subcommands. `export` writes a
 * database to a card folder for a chosen unit. `drives` lists mounted removable volumes as text or
 * JSON. `verify` checks a package against its checksum files. Each subcommand's arguments sit in a
 * shared_ptr captured by its callback, which CLI11 runs after the add functions return. Failures
 * surface as Error exceptions, raised after any output has been printed.
 */
#include "cli/CliContext.h"

#include "cards/Card.h"
#include "common/Error.h"
#include "common/MessageText.h"
#include "common/Translator.h"
#include "db3/Db3Database.h"
#include "mibexport/PackageVerify.h"
#include "mibexport/RemovableDrives.h"
#include "mibexport/SdTransfer.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace ardelon::cli {

namespace {

namespace fs = std::filesystem;
using ordered_json = nlohmann::ordered_json;


// Decimal megabytes with one decimal: 1,536,000 bytes gives "1.5 MB".
std::string megabytes(uint64_t bytes) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return buf;
}

// Names and paths come from the card; a damaged one must not stop the JSON output.
void printJson(const ordered_json& j) {
    // Indents by two spaces. The replace handler puts U+FFFD where a string holds invalid UTF-8,
    // where dump would otherwise throw.
    std::cout << j.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace) << "\n";
}

struct ExportArgs {
    // Without --unit, the export writes the full mib2-media package.
    std::string file, target, unit = "mib2-media";
    bool merge = false, replace = false;
};

// Steps, in order: the target must be a folder, then the database opens with a StrictPrompter
// wrapping the context's prompter. The drive root is taken from the target's absolute path, and
// the foreign-package handling runs before the transfer writes anything.
void exportCard(CliContext& ctx, const ExportArgs& a) {
    std::error_code ec;
    if (!fs::is_directory(a.target, ec))
        throw Error(fmt(tr("Folder '%s' does not exist!"), a.target));
    StrictPrompter prompter(ctx.prompter);
    Db3Database db(ctx.paths, *ctx.settings, prompter);
    db.open(a.file);
    const std::string disk = diskRoot(fs::absolute(a.target).string());
    // An export wipes the package folder: another program's package goes only when asked.
    std::unique_ptr<CardMergeCopy> merged;
    bool foreign = false;
    // The rns510 copy skips the foreign-package check, so --merge and --replace have no effect for
    // it.
    if (a.unit != "rns510") {
        const auto vendor = foreignPackageVendor(disk);
        // With a foreign package: no flag is an error, --merge builds the merge copy, and
        // --replace only marks it foreign. Without one, nothing happens here.
        if (vendor && !a.merge && !a.replace)
            throw Error(fmt(tr("The card holds a package written by %s, which the export would replace; give "
                               "--merge to keep its categories or --replace."),
                            quoteShort(*vendor)));
        else if (vendor && a.merge)
            merged = std::make_unique<CardMergeCopy>(db, *ctx.settings, a.file, disk);
        foreign = vendor.has_value();
    }
    SdTransfer transfer(db, ctx.paths, *ctx.settings, prompter);
    if (foreign)
        removeForeignPackageFiles(transfer.templateDir(), disk);
    // Only mib2-pro passes true for the High package. Either call returning false ends in the
    // "Nothing was written" error.
    bool done = a.unit == "rns510" ? transfer.copyForRns510(disk)
                                   : transfer.exportPackage(disk, a.unit == "mib2-pro", ctx.progress);
    ctx.progress.finish();
    if (!done)
        throw Error(tr("Nothing was written."));
}

// sd export
void addSdExport(CLI::App* sd, CliContext& ctx) {
    auto a = std::make_shared<ExportArgs>();
    auto* cmdExport = sd->add_subcommand("export", "Write a database to an SD card (a folder standing for its root)");
    cmdExport->add_option("DB", a->file, "The .db3 file")->required();
    cmdExport->add_option("TARGET", a->target, "The drive root (or a staging folder)")->required();
    cmdExport->add_option("--unit", a->unit,
                          "rns510: a compacted copy; mib2-media: the full package; mib2-pro: the MIB2 High package")
        ->check(CLI::IsMember({"rns510", "mib2-media", "mib2-pro"}));
    auto* merge = cmdExport->add_flag("--merge", a->merge,
                                      "The card holds another program's package: keep its categories beside ours");
    cmdExport->add_flag("--replace", a->replace, "The card holds another program's package: replace it")
        ->excludes(merge);
    cmdExport->callback([a, &ctx] { exportCard(ctx, *a); });
}

// sd drives
void addSdDrives(CLI::App* sd) {
    // The flag is a shared_ptr<bool> so the callback reads the parsed value after CLI11 has set
    // it.
    auto json = std::make_shared<bool>(false);
    auto* cmdDrives = sd->add_subcommand("drives", "List the mounted removable volumes");
    cmdDrives->add_flag("--json", *json, "One JSON document");
    cmdDrives->callback([json] {
        const auto vols = removableVolumes();
        if (*json) {
            ordered_json arr = ordered_json::array();
            for (const auto& v : vols)
                arr.push_back({{"mount_point", v.mountPoint},
                               {"device", v.device},
                               {"fs_type", v.fsType},
                               {"total_bytes", v.totalBytes},
                               {"free_bytes", v.freeBytes}});
            printJson(arr);
            return;
        }
        // The text output alone gets a message for no drives; JSON prints an empty array.
        if (vols.empty())
            std::cout << tr("No removable drive is mounted.") << "\n";
        for (const auto& v : vols)
            std::cout << v.mountPoint << "  " << v.device << "  " << v.fsType << "  " << megabytes(v.freeBytes)
                      << " free of " << megabytes(v.totalBytes) << "\n";
    });
}

// In JSON the document carries ok, the number of files checked and the mismatches. In text, each
// mismatch goes to standard output, and the success line goes through ctx.report() only when the
// check passed.
void printCheck(CliContext& ctx, const PackageCheck& check, bool json) {
    if (json) {
        ordered_json j;
        j["ok"] = check.ok();
        j["checked"] = check.checked.size();
        ordered_json list = ordered_json::array();
        for (const auto& m : check.mismatches)
            list.push_back({{"file", m.file}, {"problem", m.problem}});
        j["mismatches"] = list;
        printJson(j);
        return;
    }
    for (const auto& m : check.mismatches)
        std::cout << oneLine(m.file) << ": " << oneLine(m.problem) << "\n";
    if (check.ok())
        ctx.report() << fmt(tr("%d files match their checksums."), static_cast<int>(check.checked.size())) << "\n";
}

// sd verify
void addSdVerify(CLI::App* sd, CliContext& ctx) {
    struct VerifyArgs {
        std::string folder;
        bool json = false;
    };
    auto a = std::make_shared<VerifyArgs>();
    auto* cmdVerify = sd->add_subcommand("verify", "Check a personal-POI package against its checksum files");
    cmdVerify->add_option("FOLDER", a->folder, "The drive root holding the package")->required();
    cmdVerify->add_flag("--json", a->json, "One JSON document");
    cmdVerify->callback([a, &ctx] {
        std::error_code ec;
        // With the error_code overload, a path that cannot be inspected reads as "not a folder"
        // instead of throwing a filesystem error.
        if (!fs::is_directory(a->folder, ec))
            throw Error(fmt(tr("Folder '%s' does not exist!"), quoteShort(a->folder)));
        const PackageCheck check = verifyPackage(a->folder);
        printCheck(ctx, check, a->json);
        // The mismatches are printed first, then the error gives the failing exit.
        if (!check.ok())
            throw Error(fmt(tr("The package does not match its checksums (%d mismatches)."),
                            static_cast<int>(check.mismatches.size())));
    });
}

} // namespace

void addSdCommands(CLI::App& app, CliContext& ctx) {
    auto* sd = app.add_subcommand("sd", "SD cards for the car: RNS 510 copies and MIB2 personal-POI packages");
    // CLI11 then refuses `sd` given without a subcommand.
    sd->require_subcommand(1);
    addSdExport(sd, ctx);
    addSdDrives(sd);
    addSdVerify(sd, ctx);
}

} // namespace ardelon::cli
