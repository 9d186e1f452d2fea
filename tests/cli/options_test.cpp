// The command line read the way the system's tools read theirs: values
// attached or apart, long options with '=', unique prefixes, options and
// operands in any order, "--" ending the options; and each mode of the
// program taking those forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli/options.h"
#include "test_util.h"

namespace {

using Args = std::vector<std::string>;
using Options = std::vector<std::pair<std::string, std::string>>;

// Checks the option parser on its own, then the same forms through the running program. A spec
// holds a long name, an optional one-letter form and the message for a missing value; specs
// without a message are flags that take no value. The parser tests share this table, where
// "state-dir" and "stretch" both begin with "st" and so make that prefix ambiguous. The program
// test renders one picture in the plain form first and compares the images from the other forms
// with it.
const std::vector<cli::OptionSpec> renderSpecs = {{"output", 0, "--output needs a file name"},
                                                  {"priority"},
                                                  {"quiet"},
                                                  {"jobs", 'j', "-j needs a number of threads"},
                                                  {"state-dir", 0, "--state-dir needs a directory"},
                                                  {"stretch"}};

TEST(OptionsTest, EveryFormOfTheSystemsToolsIsRead) {
    struct Case {
        Args args;
        Options options;
        Args operands;
    };
    // Options are expected in the order given, under their full long names, with repeats kept and
    // an empty value for flags. "--output=" is a given but empty value, not a missing one, and
    // "--output=a=b" splits at the first '='. After "--" everything is an operand, while a lone
    // "-" is an operand anywhere.
    const Case cases[] = {
        {{"pic", "--output", "out.png"}, {{"output", "out.png"}}, {"pic"}},
        {{"--output=out.png", "pic"}, {{"output", "out.png"}}, {"pic"}},
        {{"--output=", "pic"}, {{"output", ""}}, {"pic"}},
        {{"--output=a=b"}, {{"output", "a=b"}}, {}},
        {{"--out", "x", "--pri"}, {{"output", "x"}, {"priority", ""}}, {}},
        {{"-j2", "dir"}, {{"jobs", "2"}}, {"dir"}},
        {{"-j", "2", "dir"}, {{"jobs", "2"}}, {"dir"}},
        {{"--jobs=0", "--jobs", "3"}, {{"jobs", "0"}, {"jobs", "3"}}, {}},
        {{"-j", "-1"}, {{"jobs", "-1"}}, {}},  // a value, whatever it looks like
        {{"a", "--quiet", "b", "--priority", "c"}, {{"quiet", ""}, {"priority", ""}}, {"a", "b", "c"}},
        {{"--quiet", "--", "--priority", "-j2", "-"}, {{"quiet", ""}}, {"--priority", "-j2", "-"}},
        {{"-", "--"}, {}, {"-"}},
        {{}, {}, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = cli::parseOptions(c.args, renderSpecs);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(parsed.error, "") << shown;
        EXPECT_EQ(parsed.options, c.options) << shown;
        EXPECT_EQ(parsed.operands, c.operands) << shown;
    }
}

TEST(OptionsTest, WrongOptionsAreNamed) {
    // The parser doesn't judge values: in "-jx" the x is taken as the value of jobs, so the first
    // error is "-q". A flag given a value is named as typed, "--pri" and not "--priority", and a
    // missing value gives the spec's message, which says "-j" even for "--jobs".
    const std::pair<Args, std::string> cases[] = {
        {{"--colour"}, "unknown option --colour"},
        {{"pic", "--colour=red"}, "unknown option --colour"},
        {{"-x"}, "unknown option -x"},
        {{"-jx", "-q"}, "unknown option -q"},
        {{"--output"}, "--output needs a file name"},
        {{"pic", "-j"}, "-j needs a number of threads"},
        {{"--jobs"}, "-j needs a number of threads"},
        {{"--priority=1"}, "--priority takes no value"},
        {{"--pri=1"}, "--pri takes no value"},
        {{"--st", "x"}, "ambiguous option --st"},
        {{"--=x"}, "unknown option --=x"},
        {{"---x"}, "unknown option ---x"},
    };
    for (const auto& [args, error] : cases) EXPECT_EQ(cli::parseOptions(args, renderSpecs).error, error) << args[0];
    // A second parse starts afresh.
    EXPECT_EQ(cli::parseOptions({"-j2"}, renderSpecs).options, (Options{{"jobs", "2"}}));
}

// A file that can't be opened reads as an empty string, just like an empty file, so callers must
// make sure the text they compare with isn't empty.
std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each mode through the program: the forms that worked before and the
// platform's forms give the same result.
TEST(OptionsTest, TheModesTakeEveryForm) {
    testutil::TempDir tmp;
    const std::string pic = std::string(TANDREL_SOURCE_DIR) + "/tests/golden/render_lines.pic";
    const std::string dir = tmp.file("pics");
    std::filesystem::create_directory(dir);
    // The folder gets the same picture under a name the batch mode accepts, so single and batch
    // renders can be compared with one reference image.
    std::filesystem::copy_file(pic, dir + "/PICTURE.1");
    const std::string p = testutil::quote(pic), d = testutil::quote(dir);
    auto run = [](const std::string& args) { return testutil::run(testutil::tandrel() + " " + args); };

    ASSERT_EQ(run("--render " + p + " --output " + testutil::quote(tmp.file("plain.png"))).status, 0);
    const std::string want = fileText(tmp.file("plain.png"));
    // Without this check a missing reference would equal missing images later, and the comparisons
    // would pass with nothing rendered.
    ASSERT_FALSE(want.empty());
    const std::string singles[] = {
        "--render " + p + " --output=" + tmp.file("1.png"),
        "--render=" + p + " --output " + tmp.file("2.png"),
        "--output=" + tmp.file("3.png") + " --render " + p,  // refused: the mode comes first
        "--render --output " + tmp.file("4.png") + " -- " + p,
        "--render " + p + " --out=" + tmp.file("5.png"),
    };
    // Entry i writes to the file numbered i + 1, so singles[0] makes 1.png. The numbers in the
    // paths must follow the order of the array. Entry 2 must end with status 2, and its image
    // isn't looked for.
    for (int i = 0; i < 5; ++i) {
        const auto r = run(singles[i]);
        if (i == 2) {
            EXPECT_EQ(r.status, 2) << singles[i] << r.output;
            continue;
        }
        EXPECT_EQ(r.status, 0) << singles[i] << "\n" << r.output;
        EXPECT_EQ(fileText(tmp.file(std::to_string(i + 1) + ".png")), want) << singles[i];
    }
    for (const std::string jobs : {"-j 2", "-j2", "--jobs=2", "--jobs 2", "-j0"}) {
        const std::string out = tmp.file("batch");
        // The output folder is shared by all the job forms, so it is emptied first; otherwise an
        // image from the previous round could hide a run that wrote nothing.
        std::filesystem::remove_all(out);
        const auto r = run("--render " + d + " --output=" + testutil::quote(out) + " --quiet " + jobs);
        EXPECT_EQ(r.status, 0) << jobs << "\n" << r.output;
        EXPECT_EQ(fileText(out + "/PICTURE.1.png"), want) << jobs;
    }
    // The wrong option is put last, which leaves "-j" and "--jobs" with no value to take. "-jx"
    // and "--jobs=-1" do parse as options with values, so the render mode itself has to refuse
    // them, with the same status 2 and usage text.
    for (const std::string wrong : {"-j", "-jx", "--jobs=-1", "--jobs", "--priority=yes", "-x"}) {
        const auto r = run("--render " + d + " --output " + testutil::quote(tmp.file("no")) + " " + wrong);
        EXPECT_EQ(r.status, 2) << wrong << "\n" << r.output;
        EXPECT_NE(r.output.find("usage"), std::string::npos) << wrong << "\n" << r.output;
    }

    // The game modes and --play.
    EXPECT_EQ(run("--extract " + d + " --output=" + testutil::quote(tmp.file("x"))).status, 1);  // no game there
    // This message shows that the folder was taken as the operand and looked into; a form that
    // wasn't understood would give a usage error instead.
    EXPECT_NE(run("--list=" + d).output.find("not an AGI game"), std::string::npos);
    EXPECT_NE(run("--list -- " + d).output.find("not an AGI game"), std::string::npos);
    // Status 2 and not 1: the unknown option is refused before the folder is found to hold no
    // game.
    EXPECT_EQ(run("--list --all " + d).status, 2);
    const std::string script = tmp.file("quit.play");
    testutil::writeText(script, "key Esc\n");
    for (const std::string& form : {"--screenshot=" + tmp.file("a.png"), "--screenshot " + tmp.file("a.png")}) {
        // Both forms write the same file, so the first one's image is removed before the second
        // has to produce its own.
        std::filesystem::remove(tmp.file("a.png"));
        const auto r = run("--play " + testutil::quote(script) + " " + form + " --state-dir=" + tmp.file("state"));
        EXPECT_EQ(r.status, 0) << form << "\n" << r.output;
        EXPECT_TRUE(std::filesystem::exists(tmp.file("a.png"))) << form;
    }
    // The window's options are read before any window opens.
    EXPECT_EQ(run("--stretch --bogus").status, 2);
    // The message "takes no value", rather than "unknown option", shows that "--dith" was matched
    // as the prefix of a longer flag; the name is repeated as typed.
    auto r = run("--dith=1");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--dith takes no value"), std::string::npos) << r.output;
}

}  // namespace
