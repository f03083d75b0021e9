/*
 * Builds, from the live CLI11 command tree, the bash, zsh and fish completion scripts and the roff
 * manual page, and checks that every value-taking option shows a default. commandTree walks the
 * tree once in pre-order and gives each visible command with its space-joined path. Each generator
 * then writes one entry per node from that node's visible sub-command names and named option
 * spellings. At completion time the shell scripts rebuild the command path by matching each typed
 * word against the sub-commands of the path so far. roff escapes every description text before it
 * enters the page.
 */
#include "cli/CliDocs.h"

#include "cli/CliContext.h"

#include <functional>
#include <sstream>

namespace ardelon::cli {

namespace {

// One visible command and its path of sub-command names from the root, joined by single spaces;
// the path is what the shell scripts compare against when they look up a command's words.
struct Node {
    std::string path; // "db import"; "" for the program itself
    CLI::App* app;
};

// CLI11 hides a command whose group is empty, so such commands are left out of every listing made
// here: completions, manual page and the defaults check.
bool hidden(const CLI::App* app) { return app->get_group().empty(); }

// Every command of the tree, parents before their children, in the order they were added.
std::vector<Node> commandTree(CLI::App& root) {
    std::vector<Node> nodes;
    // Held in a std::function so the lambda can call itself; each node is pushed before its
    // children, giving pre-order such as "", "db", "db import", so a parent always comes before
    // its children.
    std::function<void(const std::string&, CLI::App*)> walk = [&](const std::string& path, CLI::App* app) {
        nodes.push_back({path, app});
        for (CLI::App* sub : app->get_subcommands([](CLI::App* a) { return !hidden(a); }))
            walk(path.empty() ? sub->get_name() : path + " " + sub->get_name(), sub);
    };
    walk("", &root);
    return nodes;
}

// Direct visible sub-commands only; a leaf gives an empty list, which the bash and zsh scripts
// read as "offer file names".
std::vector<std::string> subcommandNames(CLI::App* app) {
    std::vector<std::string> names;
    for (CLI::App* sub : app->get_subcommands([](CLI::App* a) { return !hidden(a); }))
        names.push_back(sub->get_name());
    return names;
}

// An option that takes at most zero arguments is a flag: it gets no value placeholder in the
// manual page and no -r in fish.
bool isFlag(const CLI::Option* opt) { return opt->get_expected_max() == 0; }

// Long spellings first, then short ones: an option declared "-o,--output" gives {"--output",
// "-o"}.
std::vector<std::string> optionNames(const CLI::Option* opt) {
    std::vector<std::string> names;
    for (const auto& l : opt->get_lnames())
        names.push_back("--" + l);
    for (const auto& s : opt->get_snames())
        names.push_back("-" + s);
    return names;
}

// Positional arguments are left out because there is no spelling a completion could offer for
// them.
std::vector<const CLI::Option*> namedOptions(const CLI::App* app) {
    return app->get_options([](const CLI::Option* o) { return o->nonpositional(); });
}

// The separator goes only between words: {"a","b"} gives "a b", one word gives it alone, an empty
// list gives "".
std::string joined(const std::vector<std::string>& words, const char* sep = " ") {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : sep) + w;
    return out;
}

// Every name of every named option of a command, as a completion offers them.
std::vector<std::string> optionWords(const CLI::App* app) {
    std::vector<std::string> words;
    for (const CLI::Option* o : namedOptions(app))
        for (const auto& name : optionNames(o))
            words.push_back(name);
    return words;
}

// Text up to the first line break; with none, find gives npos and substr takes the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Bash: each case branch sets subs and opts for one path. The walk over the words before the
// cursor extends path only with words found in the current subs, so option values and file names
// in between are passed over. For "ardelon-cli db import t.db3 --c", path becomes "db import" and
// the word starting with "-" is completed from that command's options.
std::string bashScript(CLI::App& app) {
    std::ostringstream s;
    s << "# bash completion for ardelon-cli, made from its command tree when it was built\n"
         "_ardelon_cli_words() {\n"
         "    case \"$1\" in\n";
    for (const Node& n : commandTree(app)) {
        // The root's path is empty, so its branch reads "") and is the one taken before any
        // sub-command is typed.
        s << "    \"" << n.path << "\") subs=\"" << joined(subcommandNames(n.app)) << "\" opts=\""
          << joined(optionWords(n.app)) << "\" ;;\n";
    }
    // The catch-all branch empties both lists; with -o default, bash then falls back to its own
    // file-name completion.
    s << "    *) subs=\"\" opts=\"\" ;;\n"
         "    esac\n"
         "}\n"
         "_ardelon_cli() {\n"
         "    local cur=\"${COMP_WORDS[COMP_CWORD]}\" path=\"\" subs=\"\" opts=\"\" i\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        _ardelon_cli_words \"$path\"\n"
         "        if [[ \" $subs \" == *\" ${COMP_WORDS[i]} \"* ]]; then\n"
         "            path=\"${path:+$path }${COMP_WORDS[i]}\"\n"
         "        fi\n"
         "    done\n"
         "    _ardelon_cli_words \"$path\"\n"
         "    if [[ \"$cur\" == -* ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
         "    elif [[ -n \"$subs\" ]]; then\n"
         "        COMPREPLY=($(compgen -W \"$subs\" -- \"$cur\"))\n"
         "    else\n"
         "        COMPREPLY=() # file names, through -o default\n"
         "    fi\n"
         "}\n"
         "complete -o default -F _ardelon_cli ardelon-cli\n";
    return s.str();
}

// zsh works like the bash script, with arrays. words[1] is the program itself, so the walk starts
// at 2; (Ie) gives the index of an exact match, which is 0 when the word is no sub-command, so the
// path is extended only by real sub-command names.
std::string zshScript(CLI::App& app) {
    std::ostringstream s;
    s << "#compdef ardelon-cli\n"
         "# zsh completion for ardelon-cli, made from its command tree when it was built\n"
         "_ardelon_cli_words() {\n"
         "    case \"$1\" in\n";
    for (const Node& n : commandTree(app)) {
        s << "    (\"" << n.path << "\") subs=(" << joined(subcommandNames(n.app)) << ") opts=("
          << joined(optionWords(n.app)) << ") ;;\n";
    }
    s << "    (*) subs=() opts=() ;;\n"
         "    esac\n"
         "}\n"
         "_ardelon_cli() {\n"
         "    local cmdpath=\"\" i\n"
         "    local -a subs opts\n"
         "    for ((i = 2; i < CURRENT; i++)); do\n"
         "        _ardelon_cli_words \"$cmdpath\"\n"
         "        if (( ${subs[(Ie)${words[i]}]} )); then\n"
         "            cmdpath=\"${cmdpath:+$cmdpath }${words[i]}\"\n"
         "        fi\n"
         "    done\n"
         "    _ardelon_cli_words \"$cmdpath\"\n"
         "    if [[ \"${words[CURRENT]}\" == -* ]]; then\n"
         "        compadd -- $opts\n"
         "    elif (( ${#subs} )); then\n"
         "        compadd -- $subs\n"
         "    else\n"
         "        _files\n"
         "    fi\n"
         "}\n"
         "_ardelon_cli \"$@\"\n";
    return s.str();
}

// Single quotes for fish, where only a quote and a backslash need a backslash in front: it's
// becomes 'it\'s'.
std::string fishQuote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

// fish: __ardelon_cli_subs prints a path's sub-commands, __ardelon_cli_path rebuilds the path from
// the typed tokens, and every completion line has an -n condition so it applies only while the
// path equals its own node's path.
std::string fishScript(CLI::App& app) {
    std::ostringstream s;
    const std::vector<Node> nodes = commandTree(app);
    s << "# fish completion for ardelon-cli, made from its command tree when it was built\n"
         "function __ardelon_cli_subs\n"
         "    switch \"$argv[1]\"\n";
    for (const Node& n : nodes) {
        const auto subs = subcommandNames(n.app);
        // Only commands that have sub-commands get a case; any other path matches no case and
        // prints nothing, so contains never extends it.
        if (!subs.empty())
            s << "        case " << fishQuote(n.path) << "\n            printf '%s\\n' " << joined(subs) << "\n";
    }
    s << "    end\n"
         "end\n"
         "function __ardelon_cli_path\n"
         "    set -l path ''\n"
         "    for t in (commandline -opc)[2..-1]\n"
         "        if contains -- $t (__ardelon_cli_subs \"$path\")\n"
         "            set path (string trim -- \"$path $t\")\n"
         "        end\n"
         "    end\n"
         "    echo $path\n"
         "end\n"
         "function __ardelon_cli_at\n"
         "    set -l path (__ardelon_cli_path)\n"
         "    test \"$path\" = \"$argv[1]\"\n"
         "end\n";
    for (const Node& n : nodes) {
        // Quoted twice, once inside the condition and once as the -n argument: for "db import"
        // this gives -n '__ardelon_cli_at \'db import\''.
        const std::string at = "-n " + fishQuote("__ardelon_cli_at " + fishQuote(n.path));
        for (CLI::App* sub : n.app->get_subcommands([](CLI::App* a) { return !hidden(a); }))
            s << "complete -c ardelon-cli -f " << at << " -a " << fishQuote(sub->get_name()) << " -d "
              << fishQuote(firstLine(sub->get_description())) << "\n";
        // Option lines have no -f, so fish still offers file names after them; -r marks an option
        // that needs a value.
        for (const CLI::Option* o : namedOptions(n.app)) {
            s << "complete -c ardelon-cli " << at;
            for (const auto& l : o->get_lnames())
                s << " -l " << l;
            for (const auto& sn : o->get_snames())
                s << " -s " << sn;
            if (!isFlag(o))
                s << " -r";
            s << " -d " << fishQuote(firstLine(o->get_description())) << "\n";
        }
    }
    return s.str();
}

// Text for roff: backslashes and a leading dot or quote escaped, each line as it is.
std::string roff(const std::string& text) {
    // A line ".x" becomes "\&.x" and "a-b\c" becomes "a\-b\ec"; any other character passes through
    // unchanged.
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\''))
            out += "\\&";
        // Set after the test, so only the first character of the text and the one right after each
        // line break count as line starts.
        lineStart = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Bold spellings joined by commas, then the italic type name for an option that takes a value,
// e.g. \fB\-\-output\fR, \fB\-o\fR followed by the type in \fI...\fR.
std::string optionSynopsis(const CLI::Option* o) {
    std::string out;
    for (const auto& name : optionNames(o))
        out += (out.empty() ? "" : ", ") + std::string("\\fB") + roff(name) + "\\fR";
    if (!isFlag(o))
        out += " \\fI" + roff(o->get_type_name()) + "\\fR";
    return out;
}

// One .TP entry per option of one command: named options by their spellings, positional ones by
// their name in italics, each followed by its description with the default and required notes.
void manOptions(std::ostringstream& s, CLI::App* app) {
    for (const CLI::Option* o : app->get_options()) {
        // Only an option whose one long name is "help" is skipped, in every section of the page.
        if (o->get_lnames().size() == 1 && o->get_lnames().front() == "help")
            continue;
        s << ".TP\n";
        if (o->nonpositional())
            s << optionSynopsis(o) << "\n";
        else
            s << "\\fI" << roff(o->get_name()) << "\\fR\n";
        std::string text = o->get_description();
        if (!o->get_default_str().empty())
            text += " [default: " + o->get_default_str() + "]";
        // Positional arguments already show that they are required in the usage line (no
        // brackets), so only named options get this note.
        if (o->get_required() && o->nonpositional())
            text += " (required)";
        s << roff(text) << "\n";
    }
}

} // namespace

// Any other shell name gives an empty string, which the caller can test for.
std::string completionScript(CLI::App& app, const std::string& shell) {
    if (shell == "bash")
        return bashScript(app);
    if (shell == "zsh")
        return zshScript(app);
    if (shell == "fish")
        return fishScript(app);
    return {};
}

// Sections in order: NAME from the text after the first ": " of the program's description,
// SYNOPSIS, DESCRIPTION, OPTIONS of the root command, one .SS per visible command, then EXIT
// STATUS matching ExitCode, EXAMPLES and FILES.
std::string manualPage(CLI::App& app) {
    std::ostringstream s;
    s << ".TH ARDELON\\-CLI 1 \"\" \"ardelon\\-cli " << ARDELON_VERSION << "\" \"User Commands\"\n"
      << ".SH NAME\nardelon\\-cli \\- " << roff(app.get_description().substr(app.get_description().find(": ") + 2))
      << "\n.SH SYNOPSIS\n.B ardelon\\-cli\n[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR]\n"
      << ".br\n.B ardelon\\-cli help\n\\fICOMMAND\\fR\n"
      << ".SH DESCRIPTION\n"
         "Does from a terminal what the program's windows do, with the same settings file, for\n"
         "scripts and pipes. A file argument \\fB\\-\\fR reads standard input, \\fB\\-o \\-\\fR writes to\n"
         "standard output; \\fB\\-\\-format\\fR names the format of a POI file whatever its extension.\n"
         "JSON output (\\fB\\-\\-json\\fR, \\fB\\-\\-jsonl\\fR for one record a line) uses lower-case keys\n"
         "joined by underscores and numbers as numbers; it is a stable interface.\n"
         "Errors are one line on standard error.\n"
      << ".SH OPTIONS\n";
    manOptions(s, &app);
    s << ".SH COMMANDS\n";
    for (const Node& n : commandTree(app)) {
        // The root's own options are already listed under OPTIONS.
        if (n.path.empty())
            continue;
        // The usage line lists positional arguments in declaration order, optional ones in
        // brackets: "db import" gives "ardelon-cli db import FILE POIFILE", because --category is
        // a named option.
        std::string usage = "ardelon-cli " + n.path;
        for (const CLI::Option* o : n.app->get_options([](const CLI::Option* o) { return !o->nonpositional(); }))
            usage += " " + std::string(o->get_required() ? "" : "[") + o->get_name() + (o->get_required() ? "" : "]");
        s << ".SS \"" << roff(usage) << "\"\n" << roff(n.app->get_description()) << "\n";
        manOptions(s, n.app);
    }
    s << ".SH EXIT STATUS\n"
         ".TP\n0\nDone.\n"
         ".TP\n1\nFailed; the reason is the one line on standard error.\n"
         ".TP\n2\nA wrong command line (usage).\n"
         ".TP\n3\nA confirmation was needed and \\fB\\-\\-yes\\fR was not given; nothing was changed.\n"
         ".TP\n4\nPartly done: some rows of a batch failed, the others were done.\n"
         ".SH EXAMPLES\n.nf\n"
         "ardelon\\-cli poi read cameras.gpx \\-\\-jsonl | jq \\-r .name\n"
         "ardelon\\-cli poi read \\- \\-\\-format gpx \\-\\-json < cameras.dat\n"
         "ardelon\\-cli db import trip.db3 \\-\\-category \"Speed cameras\" \\- \\-\\-format gpx < cameras.dat\n"
         "ardelon\\-cli db extract trip.db3 \\-\\-category 5 \\-o \\- | gzip > cameras.asc.gz\n"
         ".fi\n"
         ".SH FILES\n"
         "The settings file is shown by \\fBardelon\\-cli paths\\fR; \\fB\\-\\-settings\\fR names another.\n";
    return s.str();
}

// Only named, optional options that take a value are checked. capture_default_str records the
// option's current bound value as the default its help shows; an empty result means nothing would
// be shown.
std::vector<std::string> showDefaults(CLI::App& app) {
    std::vector<std::string> missing;
    for (const Node& n : commandTree(app)) {
        for (CLI::Option* o : n.app->get_options()) {
            if (!o->nonpositional() || o->get_required() || isFlag(o))
                continue;
            // A default the description names ("beside the program") is not captured: the
            // value it starts with would be this machine's path.
            if (o->get_description().find("default") != std::string::npos)
                continue;
            // This changes the option: from here on its help line shows the captured value.
            o->capture_default_str();
            // CLI11 writes an unset optional value as an empty text.
            if (!o->get_default_str().empty())
                continue;
            // Reported by command path and option name, such as "db import --zoom"; options of the
            // root have no path prefix.
            missing.push_back((n.path.empty() ? "" : n.path + " ") + o->get_name());
        }
    }
    return missing;
}

std::string joinedWords(const std::vector<std::string>& words) { return joined(words, ", "); }

} // namespace ardelon::cli
