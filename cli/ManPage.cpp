/*
 * Builds roff manual pages for section 1 as strings. CliManPage reads a command list whose first
 * entry describes the program and its global options, and whose other entries are commands with a
 * path, positionals and options. DesktopManPage builds its options from app::kDesktopOptions plus
 * fixed entries. Both pages share header, option and files, and every text taken from elsewhere
 * passes through roff for escaping.
 */
#include "cli/ManPage.h"

#include <sstream>

#include "app/DesktopOptions.h"

namespace qs::cli {
namespace {

// Text as roff shows it: a backslash is \e, a dash \- (so it can be searched and copied), and a
// line may not start with a control character.
std::string roff(const std::string& text) {
    // For example, "--file" becomes "\-\-file" and "a\b" becomes "a\eb".
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Only the first character of the whole text is checked. A leading "." or "'" would be read as
    // a roff request, and "\&" placed before it prevents that.
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
    return out;
}

std::string joined(const std::vector<std::string>& words, const std::string& between) {
    std::string out;
    for (const std::string& word : words) out += (out.empty() ? "" : between) + word;
    return out;
}

void header(std::ostream& out, const std::string& program, const std::string& version,
            const std::string& description) {
    std::string upper = program;
    // ASCII-only upper-casing that does not depend on a locale, so "quillsend-cli" gives
    // "QUILLSEND-CLI" for the title.
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The .TH fields are the title, section 1, an empty date, the program and version as source,
    // and "User Commands" as the manual name.
    out << ".TH " << roff(upper) << " 1 \"\" \"" << roff(program + " " + version) << "\" \"User Commands\"\n"
        << ".SH NAME\n"
        << roff(program) << " \\- " << roff(description) << "\n";
}

// One option as a tagged paragraph: its names in bold, its value in italics, its allowed values.
void option(std::ostream& out, const OptionInfo& info) {
    std::vector<std::string> names;
    // \fB switches to bold and \fR back to roman, so each name is bold on its own.
    for (const std::string& name : info.names) names.push_back("\\fB" + roff(name) + "\\fR");
    out << ".TP\n" << joined(names, ", ");
    if (!info.valueName.empty()) out << " \\fI" << roff(info.valueName) << "\\fR";
    out << "\n" << roff(info.description);
    if (!info.values.empty()) out << " (one of: " << roff(joined(info.values, ", ")) << ")";
    if (info.required) out << " (required)";
    out << "\n";
}

void exitStatus(std::ostream& out) {
    out << ".SH EXIT STATUS\n"
        << ".TP\n\\fB0\\fR\nThe command did what was asked.\n"
        << ".TP\n\\fB1\\fR\nThe command ran and found problems.\n"
        << ".TP\n\\fB2\\fR\nThe input could not be used; one line on standard error says why.\n";
}

void files(std::ostream& out) {
    out << ".SH FILES\n"
        << ".TP\n\\fI$XDG_DATA_HOME/Quillsend\\fR (default \\fI~/.local/share/Quillsend\\fR)\n"
        << "The data folder (without \\fB\\-\\-data\\-dir\\fR): the Database folder, Machines.nml, "
           "the alternate credentials, the log and the working copy of the demo lab.\n"
        << ".TP\n\\fI$XDG_CONFIG_HOME/Quillsend\\fR (default \\fI~/.config/Quillsend\\fR)\n"
        << "The user's settings.\n"
        << ".TP\n\\fI/usr/share/quillsend/lab/demo\\fR\n"
        << "The built-in demo lab, a simulated network the programs work on by default.\n";
}

}  // namespace

std::string CliManPage(const std::vector<CommandInfo>& commands, const std::string& version) {
    std::ostringstream out;
    // The list must not be empty, because its first entry is the program itself and supplies the
    // description and global options.
    const CommandInfo& program = commands.front();
    header(out, kProgramName, version, program.description);
    out << ".SH SYNOPSIS\n"
        << ".B " << kProgramName << "\n"
        << "[\\fIOPTIONS\\fR] \\fICOMMAND\\fR [\\fISUBCOMMAND\\fR] [\\fIARGUMENTS\\fR]\n"
        << ".SH DESCRIPTION\n"
        << roff(program.description) << ". Every command works on the network chosen by "
        << "\\fB\\-\\-lab\\fR or \\fB\\-\\-network\\fR, by default the built-in demo lab.\n"
        << ".SH OPTIONS\n";
    for (const OptionInfo& info : program.options) option(out, info);
    out << ".SH COMMANDS\n";
    // The loop starts after the program entry, so only real commands get a subsection.
    for (auto command = commands.begin() + 1; command != commands.end(); ++command) {
        std::string usage = std::string(kProgramName) + " " + joined(command->path, " ");
        // A required positional appears bare and an optional one in brackets. For example, a
        // required NAMES gives "quillsend-cli machines add NAMES".
        for (const OptionInfo& positional : command->positionals)
            usage +=
                positional.required ? " " + positional.names.front() : " [" + positional.names.front() + "]";
        out << ".SS \"" << roff(usage) << "\"\n" << roff(command->description) << "\n";
        for (const OptionInfo& info : command->positionals) option(out, info);
        // A command option whose first name is "-h" is left out of the per-command lists.
        for (const OptionInfo& info : command->options)
            if (info.names.front() != "-h") option(out, info);
    }
    exitStatus(out);
    files(out);
    out << ".SH SEE ALSO\n.BR quillsend (1)\n";
    return out.str();
}

std::string DesktopManPage(const std::string& version) {
    std::ostringstream out;
    header(out, app::kDesktopProgramName, version, app::kDesktopDescription);
    out << ".SH SYNOPSIS\n"
        << ".B " << app::kDesktopProgramName << "\n"
        << "[\\fIOPTIONS\\fR]\n"
        << ".SH DESCRIPTION\n"
        << roff(app::kDesktopDescription)
        << ". The desktop program: it opens on the network chosen by \\fB\\-\\-lab\\fR or "
           "\\fB\\-\\-network\\fR, else on the stored choice, else on the built-in demo lab.\n"
        << ".SH OPTIONS\n";
    // Each table entry gets "--" before its name, no allowed values and no "required" mark.
    for (const app::DesktopOption& desktop : app::kDesktopOptions)
        option(out, {.names = {std::string("--") + desktop.name},
                     .valueName = desktop.valueName,
                     .values = {},
                     .description = desktop.description,
                     .required = false});
    // /FORCELOG and the help and version switches are not in the table, so they are listed by
    // hand.
    option(out, {.names = {"/FORCELOG"},
                 .valueName = {},
                 .values = {},
                 .description = "Write trace lines and every recorded error to the log (also -forcelog or "
                                "--forcelog, in any letter case)",
                 .required = false});
    option(out, {.names = {"-h", "--help"},
                 .valueName = {},
                 .values = {},
                 .description = "Show the options and exit",
                 .required = false});
    option(out, {.names = {"-v", "--version"},
                 .valueName = {},
                 .values = {},
                 .description = "Show the version and exit",
                 .required = false});
    files(out);
    out << ".SH SEE ALSO\n.BR quillsend\\-cli (1)\n";
    return out.str();
}

}  // namespace qs::cli
