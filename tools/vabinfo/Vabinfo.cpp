/*
 * Runs the vabinfo command: reads the arguments into Options, opens the file and hands it to the
 * check, the salvage or the views of an album. Reports go to out and refusals to err, and each
 * path ends in one of the exit values that the help text explains. RunVabinfo opens and closes the
 * file; the functions below it only borrow the stream. The check and the salvage work from that
 * stream alone, while the views also open the album by its name through the store, then decode
 * what they show from the stream.
 */
#include "Vabinfo.h"

#include <charconv>
#include <utility>

#include "AlbufixVersion.h"
#include "AlbumCheck.h"
#include "AlbumFormat.h"
#include "AlbumReasons.h"
#include "AlbumSalvage.h"
#include "AlbumView.h"
#include "Files.h"
#include "JsonReport.h"
#include "TextReport.h"

namespace {

const char Usage[] = "Usage: vabinfo [--page N | --json | --check] [--] FILE\n"
                     "       vabinfo --salvage [--json] [--] DAMAGED OUT\n"
                     "       vabinfo --help | --version\n";

// The exit statuses told here are kept by the return values of the functions below; a change to
// either has to be made in both.
const char HelpText[] = "Usage: vabinfo [--page N | --json | --check] [--] FILE\n"
                        "       vabinfo --salvage [--json] [--] DAMAGED OUT\n"
                        "Looks into an album file (.vab, or its backup .bab) and checks it. The file\n"
                        "is only read, where it lies, so it may be read-only; it is never changed.\n"
                        "\n"
                        "  vabinfo FILE           the format version, every field of the album\n"
                        "                         section, the index header, and a line for each\n"
                        "                         page: number, offset, record length, style, slot\n"
                        "                         mask and number of occupied slots\n"
                        "  vabinfo --page N FILE  page N in full: every slot's six texts and its list\n"
                        "  vabinfo --json FILE    the whole album, pages included, as one JSON document\n"
                        "  vabinfo --check FILE   walks the whole file and reports every inconsistency,\n"
                        "                         and notes such as unused bytes, one a line, with the\n"
                        "                         offset where it lies, in the order of the offsets\n"
                        "  vabinfo --salvage DAMAGED OUT\n"
                        "                         every page of a damaged album that can still be\n"
                        "                         read, into OUT, a new sound album; DAMAGED is only\n"
                        "                         read, and OUT must not exist. Tells what was read,\n"
                        "                         what was skipped and why, and what is missing;\n"
                        "                         with --json as one JSON document\n"
                        "  vabinfo -- FILE        a FILE whose name begins with '-'\n"
                        "  vabinfo --help         this text\n"
                        "  vabinfo --version      the version of vabinfo and Albufix\n"
                        "\n"
                        "Texts are shown in quotes, with \\\" and \\\\ for quote and backslash and every\n"
                        "byte outside printable ASCII as \\xHH; JSON gives such a byte as \\u00HH.\n"
                        "Offsets and lengths are in bytes, offsets counted from the start of the file.\n"
                        "Messages of the album store appear on standard error.\n"
                        "\n"
                        "Exit status: 0 for a sound album; 1 for a damaged one (--check found damage,\n"
                        "or the store cannot read all of it); 2 for a file that is not an album or\n"
                        "cannot be read, for a name that is not a regular file (a folder, a FIFO, a\n"
                        "device), and for a wrong command line. --salvage: 0 when every page came\n"
                        "back with the album section and the index header; 1 when OUT was made with\n"
                        "less; 2 when no OUT was made (not an album at all, OUT exists, a failed\n"
                        "write, a wrong command line), or when OUT was made but its folder cannot be\n"
                        "flushed, so that its name may not last.\n";

enum class Mode { Album, Page, Json, Check, Help, Version };

struct Options {
    Mode Chosen = Mode::Album;
    // Chosen cannot tell whether a mode was asked for, as Album is also what it starts with.
    bool ModeGiven = false;
    std::int32_t Page = 0;
    AnsiString File;
    // After "--" every argument is a file's name.
    bool OptionsEnded = false;
    // --salvage: the damaged album is File.
    bool Salvage = false;
    AnsiString Out;
};

// Gives false in every case, so that a parser can set the problem and return in one statement.
bool Refuse(std::string& problem, std::string text) {
    problem = std::move(text);
    return false;
}

bool ParsePageNumber(const std::string& text, std::int32_t& page, std::string& problem) {
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, page);
    // from_chars stops at the first character that is no digit, so 12x leaves rest before end and
    // gets the general message below. 99999999999 is read to its end but does not fit in 32 bits,
    // which gets this message; with a minus before it, it is no page number at all and falls
    // through to the other.
    if (error == std::errc::result_out_of_range && rest == end && text[0] != '-')
        return Refuse(problem, "--page " + text + ": the number is too large (pages go up to 2147483647)");
    if (error != std::errc() || rest != end || page < 1)
        return Refuse(problem, "--page wants a page number from 1 on");
    return true;
}

bool ChooseMode(Options& options, Mode mode, std::string& problem) {
    // A second mode is refused even when it is the same one again. The salvage option does not
    // come through here, which is what lets it stand beside --json.
    if (options.ModeGiven)
        return Refuse(problem, "--page, --json and --check exclude one another");
    options.ModeGiven = true;
    options.Chosen = mode;
    return true;
}

// A second file is OUT, which only --salvage takes.
bool TakeFile(const std::string& arg, Options& options, std::string& problem) {
    // An empty name marks a place not yet filled, so the first file goes to File, the second to
    // Out and a third is refused.
    if (options.File.empty())
        options.File = arg;
    else if (options.Out.empty())
        options.Out = arg;
    else
        return Refuse(problem, "too many files named");
    return true;
}

// --salvage takes --json alone, and the damaged album and OUT.
bool SalvageOptionsFit(const Options& options, std::string& problem) {
    // Judged only after all arguments are read, as --salvage may come after the file names: two
    // files followed by --salvage are as good as --salvage followed by two files.
    if (!options.Salvage)
        return options.Out.empty() || Refuse(problem, "one file at a time");
    if (options.Chosen != Mode::Album && options.Chosen != Mode::Json)
        return Refuse(problem, "--salvage goes with --json alone");
    return !options.Out.empty() || Refuse(problem, "--salvage wants the damaged album and OUT");
}

// Takes the argument at i, and for --page the number after it too; i is then left on the number,
// so that the loop in ParseOptions goes on behind it.
bool TakeArgument(const std::vector<std::string>& args, std::size_t& i, Options& options, std::string& problem) {
    const std::string& arg = args[i];
    if (options.OptionsEnded)
        return TakeFile(arg, options, problem);
    if (arg == "--") {
        options.OptionsEnded = true;
        return true;
    }
    if (arg == "--json")
        return ChooseMode(options, Mode::Json, problem);
    if (arg == "--check")
        return ChooseMode(options, Mode::Check, problem);
    if (arg == "--salvage") {
        options.Salvage = true;
        return true;
    }
    if (arg == "--page") {
        // The next argument is taken as the number whatever it looks like, so --page --json is
        // refused for its number and does not choose JSON.
        if (++i == args.size())
            return Refuse(problem, "--page wants a page number from 1 on");
        return ParsePageNumber(args[i], options.Page, problem) && ChooseMode(options, Mode::Page, problem);
    }
    // A lone - is no option and is taken as a file's name.
    if (arg.size() > 1 && arg[0] == '-')
        return Refuse(problem, "unknown option " + arg);
    return TakeFile(arg, options, problem);
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& problem) {
    // Help and version are looked for first and win over anything else on the line, even an
    // unknown option or a missing file. The first of them decides. The look ends at --, since what
    // follows it names files.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            options.Chosen = arg == "--version" ? Mode::Version : Mode::Help;
            return true;
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!TakeArgument(args, i, options, problem))
            return false;
    if (options.File.empty())
        return Refuse(problem, "no album file named");
    return SalvageOptionsFit(options, problem);
}

// FileVersion 100 and 200 are the format's versions 1 and 2.
std::int32_t FormatVersion(std::int32_t fileVersion) { return fileVersion / AlbumFormat::Version1; }

std::string Verdict(const CheckReport& report) {
    // Version 0 means that no album was recognized, so any damage listed beside it does not count.
    if (report.FileVersion == 0)
        return "not an album file";
    if (!report.Damage.empty())
        return "damaged, " + std::to_string(report.Damage.size()) +
               (report.Damage.size() == 1 ? " problem" : " problems");
    return "sound, format version " + std::to_string(FormatVersion(report.FileVersion)) + ", " +
           std::to_string(report.PageCount) + (report.PageCount == 1 ? " page" : " pages");
}

void WriteFinding(const CheckFinding& finding, const char* kind, std::ostream& out) {
    out << "offset " << finding.Offset << ": " << kind << finding.Text << '\n';
}

// Problems and notes in one list by offset; at one offset the problems
// first, as they were found first.
void WriteFindings(const CheckReport& report, std::ostream& out) {
    // Merges two lists that must each be in the order of their offsets already. With problems at
    // 40 and notes at 10, 40 and 90, it writes the note at 10, the problem at 40, the note at 40,
    // then the one at 90. A <= in the inner loop would put the note at 40 before its problem.
    auto note = report.Notes.begin();
    for (const CheckFinding& finding : report.Damage) {
        for (; note != report.Notes.end() && note->Offset < finding.Offset; ++note)
            WriteFinding(*note, "note: ", out);
        WriteFinding(finding, "", out);
    }
    for (; note != report.Notes.end(); ++note)
        WriteFinding(*note, "note: ", out);
}

int CheckFile(const Options& options, std::FILE* file, std::ostream& out) {
    const CheckReport report = CheckAlbum(file);
    WriteFindings(report, out);
    out << options.File << ": " << Verdict(report) << '\n';
    if (report.FileVersion == 0)
        return ExitUnusable;
    return report.Damage.empty() ? ExitSound : ExitDamaged;
}

// The damaged album is read where it lies and never written.
int SalvageFile(const Options& options, std::FILE* file, std::ostream& out, std::ostream& err) {
    const SalvageReport report = SalvageAlbum(file, options.Out);
    // The report is written before the outcome is looked at, so that what was read and skipped is
    // told even when no album was made.
    if (options.Chosen == Mode::Json)
        WriteSalvageJson(report, options.File, options.Out, out);
    else
        WriteSalvageText(report, options.File, options.Out, out);
    if (!report.Made) {
        err << "vabinfo: no album made from " << options.File << ": " << report.Failure << '\n';
        return ExitUnusable;
    }
    // OUT exists here, but something after its making failed. That outranks the question whether
    // every page came back, so the status is the same as for no album.
    if (!report.Failure.empty()) {
        err << "vabinfo: " << options.Out << " made from " << options.File << ", but " << report.Failure << '\n';
        return ExitUnusable;
    }
    return report.Whole() ? ExitSound : ExitDamaged;
}

// Why, where the store tells it; vabinfo --check tells the rest. A call
// that failed is named too: then the disk, not the album, is at fault.
std::string WhyNot(const TAlbumDef& album, const char* check) {
    const TAlbumStatus& status = album.LastStatus();
    // With no failure noted, the store has no reason to give, and the message points to --check
    // instead; check is the word that ends it, why or where.
    if (!status.Failed())
        return std::string("; vabinfo --check tells ") + check;
    const bool callFailed = status.Failing != TAlbumStatus::Call::None;
    return ": " + status.Reason() + (callFailed ? " (" + status.Where() + ")" : "");
}

int UnreadablePage(const Options& options, std::int32_t page, const TAlbumDef& album, std::ostream& err) {
    err << "vabinfo: page " << page << " of " << album.PageCount << " of " << options.File << " cannot be read"
        << WhyNot(album, "why") << '\n';
    return ExitDamaged;
}

int ShowAlbum(const Options& options, TAlbumDef& album, const AlbumFormat::TAlbumSection& section, AlbumBytes& bytes,
              std::ostream& out, std::ostream& err) {
    // The sequence reads from album and bytes while a writer draws the pages, so both must outlive
    // it.
    PageSequence pages(album, bytes);
    if (options.Chosen == Mode::Json)
        WriteAlbumJson(album, section, options.File, pages, out);
    else
        WriteAlbumText(album, section, options.File, pages, out);
    // Failed gives the number of the page that could not be read, or 0 for none, which works
    // because pages count from 1. It must be asked after the writer has run; the pages before the
    // failed one are on out by then.
    return pages.Failed() == 0 ? ExitSound : UnreadablePage(options, pages.Failed(), album, err);
}

int ShowPage(const Options& options, TAlbumDef& album, AlbumBytes& bytes, std::ostream& out, std::ostream& err) {
    // The parser has already refused numbers below 1. A page beyond the count is a wrong request
    // and not damage, hence the different status from that of a page that cannot be read.
    if (options.Page > album.PageCount) {
        err << "vabinfo: there is no page " << options.Page << ": " << options.File << " has " << album.PageCount
            << (album.PageCount == 1 ? " page\n" : " pages\n");
        return ExitUnusable;
    }
    PageView page;
    // The page is read before any of it is written, so a failure leaves out empty.
    if (!ReadPageView(album, bytes, options.Page, page))
        return UnreadablePage(options, options.Page, album, err);
    WritePageText(page, album.PageCount, out);
    return ExitSound;
}

int UnreadableSection(const Options& options, const TAlbumDef& album, std::ostream& err) {
    err << "vabinfo: the album section or the index header of " << options.File << " cannot be read"
        << WhyNot(album, "where") << '\n';
    return ExitDamaged;
}

// The album is read where it lies, opened for reading only; what the
// reports show of it is decoded from file.
int Inspect(const Options& options, std::FILE* file, TAlbumDef& album, std::ostream& out, std::ostream& err) {
    // RunOnFile has found an album's signature by now, so a failure to open counts as damage. The
    // open comes first because the page count and the byte reader below rely on the album.
    if (!album.OpenAlbumReadOnly(options.File))
        return UnreadableSection(options, album, err);
    AlbumBytes bytes(file, album);
    // A single page is shown without decoding the album section here, which the whole-album views
    // need.
    if (options.Chosen == Mode::Page)
        return ShowPage(options, album, bytes, out, err);
    AlbumFormat::TAlbumSection section;
    if (!bytes.Section(section))
        return UnreadableSection(options, album, err);
    return ShowAlbum(options, album, section, bytes, out, err);
}

// Whether the file can be read at all, and the format version its signature
// announces (0 for neither).
bool ReadSignature(std::FILE* file, std::int32_t& version) {
    std::uint8_t signature[AlbumFormat::SignatureLength];
    // A file shorter than the signature is no error: got tells how many bytes are filled, and only
    // a failed read makes the function give false. The stream is left behind the bytes read and is
    // not moved back here.
    const std::size_t got = std::fread(signature, 1, sizeof signature, file);
    version = AlbumFormat::DecodeSignature(signature, got, AlbumFormat::Version2Signature, AlbumFormat::Version2);
    return std::ferror(file) == 0;
}

int RunOnFile(const Options& options, std::FILE* file, std::ostream& out, std::ostream& err) {
    std::int32_t version = 0;
    if (!ReadSignature(file, version)) {
        err << "vabinfo: " << options.File << " cannot be read\n";
        return ExitUnusable;
    }
    // Comes before the test of the version, because the check gives its own verdict on a file that
    // is not an album, on out and not on err.
    if (options.Chosen == Mode::Check)
        return CheckFile(options, file, out);
    if (version == 0) {
        err << "vabinfo: " << options.File << " is not an album file: " << AlbumReasons::NotAnAlbum() << '\n';
        return ExitUnusable;
    }
    TAlbumDef album;
    return Inspect(options, file, album, out, err);
}

const char* RefusalText(OpenRefusal refusal) {
    switch (refusal) {
    case OpenRefusal::Folder:
        return " is a folder";
    case OpenRefusal::NotRegular:
        return " is not a regular file";
    // Any other refusal gets this general wording.
    default:
        return " cannot be read";
    }
}

} // namespace

int RunVabinfo(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options options;
    std::string problem;
    if (!ParseOptions(args, options, problem)) {
        err << "vabinfo: " << problem << '\n' << Usage;
        return ExitUnusable;
    }
    // Help and version are answered before the open, as no file need be named with them.
    if (options.Chosen == Mode::Help) {
        out << HelpText;
        return ExitSound;
    }
    if (options.Chosen == Mode::Version) {
        out << "vabinfo " ALBUFIX_VERSION_TEXT "\n";
        return ExitSound;
    }
    OpenRefusal refusal = OpenRefusal::None;
    std::FILE* file = OpenRegularFile(options.File, refusal);
    if (!file) {
        err << "vabinfo: " << options.File << RefusalText(refusal) << '\n';
        return ExitUnusable;
    }
    // A salvage skips RunOnFile and its signature test, since an album with a damaged signature
    // may still be salvaged. Neither path closes the file, so the one close below serves both.
    const int status = options.Salvage ? SalvageFile(options, file, out, err) : RunOnFile(options, file, out, err);
    std::fclose(file);
    return status;
}
