// The definition reader: one table of inline definitions and what each gives.
#include "mcPPDefinition.h"

#include <gtest/gtest.h>

#include "ppTestFolder.h"
#include "utAppShell.h"
#include "utRecordingShell.h"

namespace unity_mcPPDefinitionTest {

namespace {

const std::string kHead = "UNITS = MM\nPOST_NAME = \"Test\"\nFILE_EXTENSION = \"tap\"\n";
// The smallest section that lets a definition pass. Without it, kHead alone ends in the missing
// FEED_MOVE error. Cases that fail earlier leave it out, since their first error comes before that
// check.
const std::string kFeed = "BEGIN FEED_MOVE\n\"G1 [X] [Y]\"\n";

// Outcome of one read. The two fields are kept apart because a diagnostic does not always mean
// failure: a second wrapped axis is reported while the read still succeeds.
struct Read {
    bool ok = false;
    // In the order the reader reported them, so errors[0] is the first one.
    std::vector<mcPPDiagnostic> errors;
};

// Fixture that turns a definition given as text into a file, reads it and collects what the reader
// reports.
class PPReader : public ::testing::Test {
protected:
    // Writes the text to t.pp and reads it with a new definition, so no settings carry over from
    // an earlier call. Pass keep to inspect the definition afterwards; it is handed over even when
    // the read failed, so check ok first.
    Read Load(const std::string& text, std::unique_ptr<mcPPDefinition>* keep = nullptr) {
        Read r;
        // Passing a sink makes the diagnostics land in r. A definition built without one shows
        // them through the application shell, as ErrorTextAndDefaultSink checks.
        auto def = std::make_unique<mcPPDefinition>([&r](const mcPPDiagnostic& d) { r.errors.push_back(d); });
        r.ok = def->ReadDefinition(folder.Write("t.pp", text));
        if (keep) *keep = std::move(def);
        return r;
    }
    ppTestFolder folder;
};

// Runs each definition through Load and compares the return value and the first diagnostic. Later
// diagnostics are not looked at, so a row still passes when a statement reports more than one.
TEST_F(PPReader, FirstErrorAsTitleMessageAndLine) {
    // The tape splitting rows pin separate limits. 1000 with tolerance 501 fails because twice the
    // tolerance is 1002. 900 with 350 passes that rule (700), yet is refused with the 600 minimum:
    // 900 itself is above it, but the difference, 550, is not. A new row should break one rule at
    // a time, or the expected message depends on the order of the checks.
    struct Case {
        std::string text;
        const char* title;   // null: the definition is valid
        const char* message;
        int line;
    } cases[] = {
        {kHead + kFeed, nullptr, nullptr, 0},
        {"units = mm\n" + kHead.substr(11) + kFeed, nullptr, nullptr, 0},
        {kHead + "LINE_NUMBER_START = \"\"\n" + kFeed, nullptr, nullptr, 0},
        {kHead + "LINE_NUMBER_START = -5\n" + kFeed, "LINE_NUMBER_START", "Invalid integer", 4},
        {kHead + "LINE_NUMBER_MAXIMUM = 99999999999\n" + kFeed, "LINE_NUMBER_MAXIMUM", "Invalid integer", 4},
        {kHead + "UNITS = FEET\n", "UNITS", "Units must be either MM or INCHES", 4},
        {kHead + "# comment\n\nPOST_NAME \"x\" y\n", "POST_NAME", "No = sign in correct position", 6},
        {kHead + "POST_NAME = a b\n", "POST_NAME", "Wrong number of tokens", 4},
        {kHead + "FROB = 1\n", "Config File", "Unknown statement found in file", 4},
        {kHead + "POST_NAME = \"open\n", "Config File", "No closing quote found on line", 4},
        {"UNITS = MM\n" + kFeed, "Config File", "No POST_NAME = directive found in file", 3},
        {"POST_NAME = x\n" + kFeed, "Config File", "No UNITS = directive found in file", 3},
        {"UNITS = MM\nPOST_NAME = x\n" + kFeed, "Config File", "No FILE_EXTENSION = directive found in file", 4},
        {kHead, "Config File", "No FEED_MOVE section found in file", 3},
        {kHead + "TAPE_SPLITTING = 1000 501 \"%s-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Max number of lines must be more than 2 * line tolerance", 4},
        {kHead + "TAPE_SPLITTING = 900 350 \"%s-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Minimum nunber of lines supported before spliting is 600", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%s-%03d.tap\" 1 NO\n" + kFeed, nullptr, nullptr, 0},
        // Values whose difference leaves the int range would split before every move.
        {kHead + "TAPE_SPLITTING = 2147483647 -2147483648 \"%s-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Line tolerance must not be negative", 4},
        {kHead + "TAPE_SPLITTING = 99999999999 -1 \"%s-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Line tolerance must not be negative", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%s-%i\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format fields does not contain %d for file number", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%d%s\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%s%n-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"../%s-%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        // Conversions that hide the name, print the number as a character ("/"
        // for 47) or print without end are refused.
        {kHead + "TAPE_SPLITTING = 1000 100 \"%.0s..%c%%sd\" 47 YES\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%.0s%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format fields does not contain %s for filename", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%s%.0s%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%s-%999999999d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%s-%d%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%s\t%d\" 1 NO\n" + kFeed, "TAPE_SPLITTING",
         "Filename Format must take the file name (%s) then the file number (%d), and name no folder", 4},
        {kHead + "TAPE_SPLITTING = 1000 100 \"%s_100%%_%-04d.nc\" 1 NO\n" + kFeed, nullptr, nullptr, 0},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%s-%d\" 1000 NO\n" + kFeed, "TAPE_SPLITTING",
         "Invalid index for first file index", 4},
        {kHead + "TAPE_SPLITTING = 2000 100 \"%s-%d\" 1 MAYBE\n" + kFeed, "TAPE_SPLITTING",
         "INDEX_ON_FIRST_FILE field must be either YES or NO", 4},
        {kHead + "PRINT_DIRECT = SOMETIMES\n", "PRINT_DIRECT", "PRINT_DIRECT must be either YES or NO", 4},
        {kHead + "SPINDLE_SPEED_RANGE = 5 1 0 100\n", "SPINDLE_SPEED_RANGE",
         "Max output value must be greater than min output value", 4},
        {kHead + "SPINDLE_SPEED_RANGE = 1 5 100 100\n", "SPINDLE_SPEED_RANGE",
         "Max real rpm must be greater than min real rpm", 4},
        {kHead + "VAR TOOL_NAME = [T|A||1.0]\n", "var =", "Format can not be specified for this variable", 4},
        {kHead + "VAR NOPE = [T|A||1.0]\n", "var =", "Unknown variable name specified", 4},
        {kHead + "VAR X_POSITION = [X|A||1.3f%n]\n", "var =", "Format Error: invalid number format", 4},
        {kHead + "VAR X_POSITION : [X|A||1.3]\n", "var =", "No = sign in correct position", 4},
        {kHead + "BEGIN NOWHERE\n", "begin", "Unknown section name for begin", 4},
        {kHead + "BEGIN FEED_MOVE\nG1 [X]\n", "begin", "Expected 'begin SECTION' to terminate current section", 5},
        {kHead + "BEGIN FEED_MOVE\n\"[0]\"\n", "line", "Invalid value for character constant", 5},
        {kHead + "BEGIN FEED_MOVE\n\"[256]\"\n", "line", "Invalid value for character constant", 5},
        {kHead + "BEGIN FEED_MOVE\n\"[99999999999999999999]\"\n", "line", "Invalid value for character constant", 5},
        {kHead + "BEGIN FEED_MOVE\n\"G1 [Q]\"\n", "Q", "Unknown variable name", 5},
        // An open item runs into the appended ending's brackets.
        {kHead + "BEGIN FEED_MOVE\n\"G1 [X\"\n", "X[13", "Unknown variable name", 5},
        {kHead + "LINE_ENDING = \"\"\nBEGIN FEED_MOVE\n\"G1 [X\"\n", "line", "No closing ] for variable instance", 6},
        {kHead + "BEGIN FEED_MOVE\n[X\n", "Config File", "No closing bracket found on line", 5},
        {kHead + "SUBSTITUTE = \"(\"\n" + kFeed, "TRANSLATION",
         "the translation string must consist of pairs of characters", 4},
        {kHead + "SCRIPT\nx = 1\n", "Script", "Expected 'ENDSCRIPT' to terminate SCRIPT section", 5},
        {kHead + "SCRIPT\nENDSCRIPT\n", "Script", "No script data read from file", 5},
        {kHead + "SCRIPT\nx=1\nENDSCRIPT\nSCRIPT\n", "Script", "Duplicate script section in file", 7},
        {kHead + "SCRIPT\n-- \"open quote\nENDSCRIPT\n", "Script", "Expected 'ENDSCRIPT' to terminate SCRIPT section",
         5},
        {kHead + "SCRIPT\n\n# kept\nx = 1\nENDSCRIPT\n" + kFeed, nullptr, nullptr, 0},
        {kHead + "RUN_SCRIPT_AFTER = a b\n", "RUN_SCRIPT_AFTER", "Wrong number of tokens", 4},
        {std::string("UNITS = MM\n\xff\xfe\x01 = \"\x80\"\n"), "Config File", "Unknown statement found in file", 2},
    };
    for (const Case& c : cases) {
        // Prints the definition text with a failure, since the rows have no names of their own.
        SCOPED_TRACE(c.text);
        Read r = Load(c.text);
        // A null title marks a valid definition, so the expected return value follows from it.
        EXPECT_EQ(r.ok, c.title == nullptr);
        if (!c.title) {
            EXPECT_TRUE(r.errors.empty());
            // Must skip the comparisons below: there is no first error to read, and title and
            // message are null.
            continue;
        }
        // An assertion rather than an expectation, because errors[0] on an empty list would be
        // undefined. It ends the test, so the rows after it do not run.
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors[0].title, c.title);
        EXPECT_EQ(r.errors[0].message, c.message);
        EXPECT_EQ(r.errors[0].line, c.line);
    }
}

// Covers the full text shown to the user when no sink is given, then three special inputs: an
// overlong line, an empty file and a file that does not exist.
TEST_F(PPReader, ErrorTextAndDefaultSink) {
    utRecordingShell shell;
    // Has to be in place before ReadDefinition runs, because the definition below has no sink and
    // its message goes to the installed shell.
    utScopedAppShell installed(shell);
    mcPPDefinition def;
    const std::string path = folder.Write("e.pp", kHead + "UNITS = FEET\n");
    EXPECT_FALSE(def.ReadDefinition(path));
    auto messages = shell.Messages();
    // One message although FEED_MOVE is missing too: the bad UNITS value ends the read before the
    // check for required sections.
    ASSERT_EQ(messages.size(), 1u);
    // The parts are title, message, line number, full path and finally the offending line as it
    // stands in the file.
    EXPECT_EQ(messages[0].text, "UNITS\nUnits must be either MM or INCHES\nOn line 4 of file\n" + path + "\nUNITS = FEET");
    EXPECT_EQ(messages[0].type, 0x80u);
    auto events = shell.Events();
    ASSERT_GE(events.size(), 2u);
    // The splash screen goes first, ahead of the message, and at least one more event has to
    // follow it.
    EXPECT_EQ(events[0], "HideSplashScreen");

    // Two values after the = make the statement wrong, like the "a b" row of the table. The line
    // is 314 characters long, so the diagnostic carries a fixed notice in place of its text.
    Read r = Load(kHead + "POST_NAME = " + std::string(300, 'x') + " y\n");
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].lineText, "Text on line is too long - is file in correct format?");
    // An empty file opens without trouble but lacks the required directives, so the read fails.
    r = Load("");
    EXPECT_FALSE(r.ok);
    mcPPDefinition missing([&r](const mcPPDiagnostic& d) { r.errors.push_back(d); });
    // The sink appends to the same list that still holds the diagnostics of the empty file;
    // without clearing it the count of 1 below would be wrong.
    r.errors.clear();
    EXPECT_FALSE(missing.ReadDefinition(folder.path + "/none.pp"));
    ASSERT_EQ(r.errors.size(), 1u);
    // No statement is involved when the file can't be opened, so the title is a general one.
    EXPECT_EQ(r.errors[0].title, "Configurable PP");
    EXPECT_EQ(r.errors[0].message, "Failed to open file");
}

// A wrong number of values in these statements gives a second diagnostic that explains the
// expected form. The last part covers an error that does not stop the read.
TEST_F(PPReader, TwoMessagesForAWrongCountOfTheLongStatements) {
    Read r = Load(kHead + "SPINDLE_SPEED_RANGE = 1 2\n");
    ASSERT_EQ(r.errors.size(), 2u);
    // Here the explanation is in the title, while TAPE_SPLITTING below puts its example in the
    // message.
    EXPECT_EQ(r.errors[1].title, "SPINDLE_SPEED_RANGE must be 4 integers seperated by spaces");
    r = Load(kHead + "TAPE_SPLITTING = 1 2\n");
    ASSERT_EQ(r.errors.size(), 2u);
    EXPECT_EQ(r.errors[1].message,
              "\ne.g.\n\n   TAPE_SPLITTING = MAX_NUM_LINES LINE_TOL FILENAME_FORMAT START_INDEX INDEX_ON_FIRST_FILE\n");
    // A second wrapped axis is reported, and reading goes on.
    r = Load(kHead + "ROTARY_WRAP_X = YES\nROTARY_WRAP_Y = YES\n" + kFeed);
    // Success together with one error: callers can't take an empty error list and a true result to
    // mean the same thing.
    EXPECT_TRUE(r.ok);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, "ROTARY_WRAP_Y must be specified alone");
}

// Settings and the quirks kept as they are.
TEST_F(PPReader, SettingsAndKeptQuirks) {
    std::unique_ptr<mcPPDefinition> def;
    // Several rules in one definition: a wrapped axis with a minus sign, an ending written as
    // character codes, a substitution pair, and a section given twice, the second time with a
    // lower-case begin.
    ASSERT_TRUE(Load(kHead + "ROTARY_WRAP_Y = -A\nLINE_ENDING = \"[13][10]\"\nSUBSTITUTE = \"()\"\n"
                             "BEGIN HEADER\n\"first\"\nbegin HEADER\n\"second\"\n" + kFeed,
                     &def).ok);
    mcPP_MasterNumericVariable* y = def->Numeric("Y_POSITION");
    y->SetValue(12.5);
    // "-A" supplies both the prefix A and a reversed sign, so 12.5 comes out as A followed by
    // -12.500.
    EXPECT_EQ(y->GetString(), "A-12.500");
    // Wrapping Y also changes the home position, so both are written with the same axis letter.
    EXPECT_EQ(def->Numeric("Y_HOME_POSITION")->GetPrefix(), "A");
    EXPECT_EQ(def->WrapAxis, 2);
    // The ending statement leaves the ending twice in the variable.
    EXPECT_EQ(def->Text("LINE_ENDING")->GetString(), "\r\n\r\n");
    // The pairs count the appended ending: "(" ")" "\r" "\n".
    EXPECT_EQ(def->Substitution, "()\r\n");
    // The second HEADER wins.
    std::string out;
    // The third argument forces output and 100 limits the length, far above the 8 characters
    // expected here.
    def->FindSection(ppHEADER)->Lines().at(0)->Render(out, 100, true, 0);
    EXPECT_EQ(out, "second\r\n");
    // The repeated section replaces the earlier lines instead of adding to them; appending would
    // give 2.
    EXPECT_EQ(def->FindSection(ppHEADER)->Lines().size(), 1u);

    // Load moves a new definition into def and destroys the previous one, so y from above is not
    // used past this point.
    ASSERT_TRUE(Load(kHead + "UNITS = inches\n" + kFeed, &def).ok);
    // kHead already set MM, so a repeated UNITS statement overrides the earlier one. The value is
    // accepted in lower case and stored in capitals.
    EXPECT_FALSE(def->UnitsMM);
    EXPECT_EQ(def->Text("UNITS")->GetString(), "INCHES");
    // The quotes around the value in the file are not part of it.
    EXPECT_EQ(def->Text("POST_NAME")->GetString(), "Test");
}

}  // namespace

}  // namespace unity_mcPPDefinitionTest
