// Tests of the text, binary and legacy file built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "BuiltinFixture.h"
#include "Files/IO/LoadSaveFOpen.h"

namespace {

namespace fs = std::filesystem;

// The fixture's TearDown resets the text table, so a test may leave handles open and the next one
// still gets ids from 1.
class FileText : public BuiltinFixture {};

// Walks through one file: read_string stops in front of the line end, eoln sees it there, and
// readln takes it and returns it as part of its text. At the end of the data both reads give
// "\xFF" and raise no error.
TEST_F(FileText, ReadsCrLfSequence) {
    Put(game + "/seq.txt", "a\r\nb");
    int id = static_cast<int>(Call("file_text_open_read", {"seq.txt"}).Real());
    ASSERT_GE(id, 1);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "a");
    EXPECT_EQ(Call("file_text_eoln", {id}).Real(), 1);
    EXPECT_EQ(Call("file_text_eof", {id}).Real(), 0);
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "\r\n");
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "b");
    EXPECT_EQ(Call("file_text_eof", {id}).Real(), 1);
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "\xFF");
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "\xFF");
    Call("file_text_close", {id});
    EXPECT_EQ(TakeError(), "");
}

TEST_F(FileText, EmptyLineAndLoneCr) {
    int id = static_cast<int>(Call("file_text_open_from_string", {"\nx\ry\r\nz"}).Real());
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "");
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "");  // the line end stays unread
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "\n");
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "x");  // a lone CR ends the string
    // The CR that ended the string was left unread, so this line begins with it and runs up to and
    // including the next LF.
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "\ry\r\n");  // but not the line
    // The last line has no line end, so readln returns just what is left.
    EXPECT_EQ(Call("file_text_readln", {id}).Str(), "z");
    EXPECT_EQ(Call("file_text_eof", {id}).Real(), 1);
}

TEST_F(FileText, ByteOrderMarkSkippedOnlyForFiles) {
    Put(save + "bom.txt", "\xEF\xBB\xBFhi");
    int id = static_cast<int>(Call("file_text_open_read", {"bom.txt"}).Real());
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "hi");
    int fromString = static_cast<int>(Call("file_text_open_from_string", {"\xEF\xBB\xBFhi"}).Real());
    // The first handle is still open, so the second must sit in another record; the text table
    // serves files and strings alike.
    EXPECT_NE(fromString, id);
    EXPECT_EQ(Call("file_text_read_string", {fromString}).Str(), "\xEF\xBB\xBFhi");
}

TEST_F(FileText, SaveAreaFileWinsOverGameFolder) {
    Put(game + "/both.txt", "game");
    Put(save + "both.txt", "save");
    int id = static_cast<int>(Call("file_text_open_read", {"both.txt"}).Real());
    EXPECT_EQ(Call("file_text_read_string", {id}).Str(), "save");
}

TEST_F(FileText, WritesCrLfAndStoresOnClose) {
    int id = static_cast<int>(Call("file_text_open_write", {"out/w.txt"}).Real());
    ASSERT_GE(id, 1);
    // A bare LF is stored as CR LF, while the CR LF written below stays as it is and does not
    // become CR CR LF.
    Call("file_text_write_string", {id, "x\ny"});
    Call("file_text_writeln", {id});
    Call("file_text_write_string", {id, "p\r\nq"});
    Call("file_text_write_string", {id, 5.0});  // only a string is written
    EXPECT_FALSE(fs::exists(save + "out/w.txt"));  // nothing on disk before the close
    Call("file_text_close", {id});
    EXPECT_EQ(Get(save + "out/w.txt"), "x\r\ny\r\np\r\nq");
    EXPECT_FALSE(fs::exists(game + "/out"));
}

struct RealCase {
    double value;
    const char* text;
};

TEST_F(FileText, WriteRealFormats) {
    const RealCase cases[] = {{2.5, "2.5 "},          {1000000.0, "1e+006 "}, {1e-7, "1e-007 "},
                              {123456789.0, "1.23457e+008 "}, {0.0, "0 "}, {-0.5, "-0.5 "},
                              {1e100, "1e+100 "},     {100000.0, "100000 "}};
    // Six significant digits with an exponent of at least three digits: 123456789 rounds to
    // 1.23457e+008. 100000 still fits in six digits and stays plain, while 1000000 switches to the
    // exponent form. The trailing space is part of the result.
    for (const RealCase& c : cases) EXPECT_EQ(File_FormatReal(c.value), c.text) << c.value;

    int id = static_cast<int>(Call("file_text_open_write", {"r.txt"}).Real());
    Call("file_text_write_real", {id, 2.5});
    Call("file_text_write_real", {id, 1000000.0});
    Call("file_text_close", {id});
    EXPECT_EQ(Get(save + "r.txt"), "2.5 1e+006 ");
    id = static_cast<int>(Call("file_text_open_read", {"r.txt"}).Real());
    // The space written after each number ends this read; the next read skips it as leading white
    // space and goes on with 1e+006.
    EXPECT_EQ(Call("file_text_read_real", {id}).Real(), 2.5);
    EXPECT_EQ(Call("file_text_read_real", {id}).Real(), 1000000.0);
}

struct ReadRealCase {
    const char* text;
    double value;
    const char* rest;  // what read_string gives afterwards
};

TEST_F(FileText, ReadReal) {
    const ReadRealCase cases[] = {
        {"  -1.5e2xyz", -150.0, "xyz"}, {"abc", 0.0, "abc"},  {"1e", 1.0, "e"},     {"+.5;", 0.5, ";"},
        {"7.", 7.0, "\xFF"},                {"-", 0.0, "-"},       {"1e+", 1.0, "e+"},  {"\t\n12 3", 12.0, " 3"},
        {"1e999", HUGE_VAL, "\xFF"},        {"0x10", 0.0, "x10"},  {"", 0.0, "\xFF"},
    };
    // Reading the rest with read_string shows how far the number went. An exponent without digits
    // is not taken, so "1e+" gives 1 and leaves "e+", and a lone "-" stays unread. Leading white
    // space is skipped even across a line end, hex is not understood, and 1e999 is consumed whole
    // and gives infinity. A rest of "\xFF" means nothing was left.
    for (const ReadRealCase& c : cases) {
        int id = static_cast<int>(Call("file_text_open_from_string", {c.text}).Real());
        EXPECT_EQ(Call("file_text_read_real", {id}).Real(), c.value) << c.text;
        EXPECT_EQ(Call("file_text_read_string", {id}).Str(), c.rest) << c.text;
        Call("file_text_close", {id});
    }
}

TEST_F(FileText, AppendCopiesGameFolderFileIntoSaveArea) {
    Put(game + "/log.txt", "old\r\n");
    // The old content comes from the game folder, but the close stores old and new text together
    // in the save area, and the game's own file keeps its bytes.
    int id = static_cast<int>(Call("file_text_open_append", {"log.txt"}).Real());
    ASSERT_GE(id, 1);
    Call("file_text_write_string", {id, "new"});
    Call("file_text_close", {id});
    EXPECT_EQ(Get(save + "log.txt"), "old\r\nnew");
    EXPECT_EQ(Get(game + "/log.txt"), "old\r\n");
    // A second append goes on from the save area's copy.
    id = static_cast<int>(Call("file_text_open_append", {"log.txt"}).Real());
    Call("file_text_writeln", {id});
    Call("file_text_close", {id});
    EXPECT_EQ(Get(save + "log.txt"), "old\r\nnew\r\n");
}

TEST_F(FileText, CloseAllStoresFilesStillOpenForWriting) {
    int id = static_cast<int>(Call("file_text_open_write", {"unclosed.txt"}).Real());
    Call("file_text_write_string", {id, "kept"});
    // Written text reaches the disk only when its handle is closed, so without this step at
    // shutdown it would be lost.
    File_CloseAll();
    EXPECT_EQ(Get(save + "unclosed.txt"), "kept");
}

TEST_F(FileText, HandleLimitAndIds) {
    // Ids run from 1 to 31, and 0 is never handed out. Handles opened from strings use up the same
    // records as files, which is why open_write fails below as well.
    for (int i = 1; i <= 31; ++i) EXPECT_EQ(Call("file_text_open_from_string", {"x"}).Real(), i);
    EXPECT_EQ(Call("file_text_open_from_string", {"x"}).Real(), -1);
    EXPECT_EQ(TakeError(), "Cannot open another file (maximum exceeded).");
    EXPECT_EQ(Call("file_text_open_write", {"a.txt"}).Real(), -1);
    EXPECT_EQ(TakeError(), "Cannot open another file (maximum exceeded).");
    Call("file_text_close", {7});
    // The test does not put data.win in place itself, so it relies on the fixture for that file.
    EXPECT_EQ(Call("file_text_open_read", {"data.win"}).Real(), 7);  // the first free record
}

// One call with a bad id and the error it must raise; an empty message means that no error is
// raised. The binary tests use it too.
struct MessageCase {
    const char* builtin;
    int id;
    const char* message;
};

TEST_F(FileText, Messages) {
    // Opened first so that they take ids 1 and 2. Ids 9 and 30 in the table then stay unopened.
    int reading = static_cast<int>(Call("file_text_open_from_string", {"r"}).Real());
    int writing = static_cast<int>(Call("file_text_open_write", {"w.txt"}).Real());
    const MessageCase cases[] = {
        {"file_text_close", 0, "Trying to close text file that has not been opened."},
        {"file_text_close", 40, "Trying to close text file that has not been opened."},
        {"file_text_close", 9, ""},  // never opened, inside 1..31: marked closed, no message
        {"file_text_read_string", writing, "File is not opened for reading."},
        {"file_text_readln", 30, "File is not opened for reading."},
        {"file_text_read_real", -1, "File is not opened for reading."},
        {"file_text_eof", writing, "File is not opened for reading."},
        {"file_text_eoln", 0, "File is not opened for reading."},
        {"file_text_writeln", reading, "File not opened for writing."},
        {"file_text_write_real", 99, "File not opened for writing."},
    };
    // The reads and writes raise one message for an id out of range, an unopened record and a
    // handle opened the other way. Close only objects to ids outside 1..31. TakeError clears the
    // report each time, so no case can pass on the message of the one before.
    for (const MessageCase& c : cases) {
        Call(c.builtin, {c.id});
        EXPECT_EQ(TakeError(), c.message) << c.builtin << " " << c.id;
    }
    // Kept out of the table because it needs a string as its second argument, while the loop
    // passes the id alone.
    Call("file_text_write_string", {reading, "t"});
    EXPECT_EQ(TakeError(), "File not opened for writing.");

    // A failed open for reading returns -1 and writes to the log, but raises no error; the last
    // check of the test confirms that.
    EXPECT_EQ(Call("file_text_open_read", {5.0}).Real(), -1);
    EXPECT_NE(Log().find("ERROR!!! :: wrong type for filename\n"), std::string::npos);
    EXPECT_EQ(Call("file_text_open_from_string", {Arg()}).Real(), -1);
    EXPECT_EQ(Call("file_text_open_read", {"missing.txt"}).Real(), -1);
    EXPECT_NE(Log().find("ERROR!!! :: Failed to open file: missing.txt\n"), std::string::npos);
    EXPECT_EQ(TakeError(), "");
}

// Binary handles have their own table, which TearDown resets as well, so ids start from 1 in each
// test.
class FileBin : public BuiltinFixture {};

TEST_F(FileBin, ThirtySecondOpenIsRefused) {
    for (int i = 1; i <= 31; ++i)
        EXPECT_EQ(Call("file_bin_open", {"f" + std::to_string(i) + ".bin", 1}).Real(), i);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(Call("file_bin_open", {"extra.bin", 1}).Real(), -1);
    EXPECT_EQ(TakeError(), "Cannot open another file (maximum exceeded).");
    Call("file_bin_close", {12});
    EXPECT_EQ(Call("file_bin_open", {"extra.bin", 1}).Real(), 12);
}

TEST_F(FileBin, ModesSeekAndSize) {
    // Mode 2 on a file that exists nowhere: created on close.
    int id = static_cast<int>(Call("file_bin_open", {"d/new.bin", 2}).Real());
    ASSERT_GE(id, 1);
    // 0x141 is cut to 0x41.
    Call("file_bin_write_byte", {id, 0x141});  // low 8 bits
    // The file holds one byte here. Writing at position 4 fills positions 1 to 3 with zeros and
    // makes the size 5.
    Call("file_bin_seek", {id, 4});            // past the end
    Call("file_bin_write_byte", {id, 7});
    EXPECT_EQ(Call("file_bin_size", {id}).Real(), 5);
    EXPECT_EQ(Call("file_bin_position", {id}).Real(), 5);
    // A negative position is held at 0.
    Call("file_bin_seek", {id, -3});
    EXPECT_EQ(Call("file_bin_position", {id}).Real(), 0);
    EXPECT_EQ(Call("file_bin_read_byte", {id}).Real(), 0x41);
    Call("file_bin_close", {id});
    // The explicit length 5 is needed, as a string built from the literal alone would end at the
    // first zero byte.
    EXPECT_EQ(Get(save + "d/new.bin"), std::string("\x41\0\0\0\x07", 5));

    // Mode 0: writes change nothing and report nothing; reads past the end report.
    id = static_cast<int>(Call("file_bin_open", {"d/new.bin", 0}).Real());
    Call("file_bin_write_byte", {id, 9});
    EXPECT_EQ(TakeError(), "");
    Call("file_bin_seek", {id, 4});
    EXPECT_EQ(Call("file_bin_read_byte", {id}).Real(), 7);
    // The position is now 5, equal to the size, so the read gives 0. A stored zero byte gives 0 as
    // well, and only the error tells the two apart.
    EXPECT_EQ(Call("file_bin_read_byte", {id}).Real(), 0);
    EXPECT_EQ(TakeError(), "Error reading byte.");
    Call("file_bin_close", {id});
    EXPECT_EQ(Get(save + "d/new.bin").size(), 5u);

    // Mode 1 starts empty and cannot be read.
    id = static_cast<int>(Call("file_bin_open", {"d/new.bin", 1}).Real());
    // The five bytes stored earlier are dropped on opening.
    EXPECT_EQ(Call("file_bin_size", {id}).Real(), 0);
    EXPECT_EQ(Call("file_bin_read_byte", {id}).Real(), 0);
    EXPECT_EQ(TakeError(), "Error reading byte.");
    Call("file_bin_write_byte", {id, 1});
    // Throws away the byte just written and starts again at position 0, so the file ends up with
    // the 2 alone.
    Call("file_bin_rewrite", {id});
    Call("file_bin_write_byte", {id, 2});
    Call("file_bin_close", {id});
    EXPECT_EQ(Get(save + "d/new.bin"), "\x02");
}

TEST_F(FileBin, GameFolderFileIsReadAndWrittenToSaveArea) {
    Put(game + "/g.bin", "AB");
    int id = static_cast<int>(Call("file_bin_open", {"g.bin", 2}).Real());
    // Reading and writing share one position: this read moves it to 1, so the write below replaces
    // 'B' and the stored copy is "AZ".
    EXPECT_EQ(Call("file_bin_read_byte", {id}).Real(), 'A');
    Call("file_bin_write_byte", {id, 'Z'});
    Call("file_bin_close", {id});
    EXPECT_EQ(Get(game + "/g.bin"), "AB");
    EXPECT_EQ(Get(save + "g.bin"), "AZ");
    // Mode 0 needs an existing file, whereas mode 2 creates a missing one.
    EXPECT_EQ(Call("file_bin_open", {"nowhere.bin", 0}).Real(), -1);
    EXPECT_NE(Log().find("Error opening binary file nowhere.bin\n"), std::string::npos);
}

TEST_F(FileBin, Messages) {
    const MessageCase cases[] = {
        {"file_bin_rewrite", 3, "Trying to rewrite unopened file."},
        {"file_bin_close", 0, "Trying to close unopened file."},
        {"file_bin_position", 32, "File is not opened."},
        {"file_bin_size", -1, "File is not opened."},
        {"file_bin_seek", 1, "File is not opened."},
        {"file_bin_read_byte", 1, "File is not opened."},
        {"file_bin_write_byte", 31, "File is not opened."},
    };
    for (const MessageCase& c : cases) {
        // The extra 0 is the argument that seek and write_byte expect; the others are called with
        // the id alone elsewhere. Unlike file_text_close, rewrite here also objects to an id that
        // is in range but not open.
        Call(c.builtin, {c.id, 0});
        EXPECT_EQ(TakeError(), c.message) << c.builtin;
    }
}

// These built-ins take no id, so they depend on the order of calls: open, then read or write, then
// close before the next open.
class FileLegacy : public BuiltinFixture {};

TEST_F(FileLegacy, WritesAndReadsThroughTheSaveArea) {
    Call("file_open_write", {"legacy.txt"});
    Call("file_write_string", {"one"});
    Call("file_writeln");
    Call("file_write_real", {2.5});
    Call("file_close");
    // The real is right-aligned in ten characters with four decimals: four spaces and "2.5000".
    // The file_text built-ins write the same value as "2.5 ".
    EXPECT_EQ(Get(save + "legacy.txt"), "one\r\n    2.5000");
    Call("file_open_read", {"legacy.txt"});
    EXPECT_EQ(Call("file_read_string").Str(), "one");
    EXPECT_EQ(Call("file_eof").Real(), 0);
    // read_string stopped before the line end, so read_real has to skip the CR LF and the four
    // spaces to reach the number.
    EXPECT_EQ(Call("file_read_real").Real(), 2.5);
    EXPECT_EQ(Call("file_eof").Real(), 1);
    Call("file_close");

    Call("file_open_append", {"legacy.txt"});
    Call("file_write_string", {"!"});
    Call("file_close");
    EXPECT_EQ(Get(save + "legacy.txt"), "one\r\n    2.5000!");
    Call("file_open_read", {"legacy.txt"});
    // The line end comes back as a single LF although the file holds CR LF, while file_text_readln
    // returns both characters.
    EXPECT_EQ(Call("file_readln").Str(), "one\n");
}

TEST_F(FileLegacy, Messages) {
    Call("file_read_string");
    EXPECT_EQ(TakeError(), "File not opened for reading.");
    Call("file_readln");
    EXPECT_EQ(TakeError(), "File not opened for reading.");
    Call("file_eof");
    // file_eof has its own wording, with "is", so the messages cannot be checked against one
    // shared text.
    EXPECT_EQ(TakeError(), "File is not opened for reading.");
    Call("file_write_string", {"x"});
    EXPECT_EQ(TakeError(), "File not opened for writing.");
    Call("file_open_write", {Arg()});
    // A bad name raises an error here, while file_text_open_read only logs it.
    EXPECT_EQ(TakeError(), "Error opening file for writing.");
    Call("file_open_append", {Arg()});
    EXPECT_EQ(TakeError(), "Error opening file for appending.");
}

TEST_F(FileLegacy, NamesOutsideBothFoldersAreRefused) {
    Put(root + "/other/secret.txt", "secret");
    // The open itself gives no sign of the refusal, so the test looks at its effect: the read that
    // follows finds no open file.
    Call("file_open_read", {"../other/secret.txt"});
    Call("file_read_string");
    EXPECT_EQ(TakeError(), "File not opened for reading.");  // nothing was opened
    Call("file_open_write", {"../other/new.txt"});
    Call("file_write_string", {"x"});
    Call("file_close");
    // Checked after the close, since a file opened for writing might reach the disk only then.
    EXPECT_FALSE(fs::exists(root + "/other/new.txt"));
    EXPECT_EQ(Get(root + "/other/secret.txt"), "secret");
}

// Random and damaged text through the read built-ins: nothing is read outside
// the file, every call ends.
TEST_F(FileText, RandomBytesFuzz) {
    // The fixed seed gives the same texts and calls on each run, so a failure can be repeated.
    std::mt19937 rng(12345);
    // Digits, signs and exponent letters make half-finished numbers likely, and the last bytes can
    // form whole or broken byte order marks.
    const char alphabet[] = "0123456789.eE+- \t\r\nab\xEF\xBB\xBF\xFF";
    for (int round = 0; round < 300; ++round) {
        std::string text;
        int n = static_cast<int>(rng() % 40);
        // The -1 leaves out the literal's terminator, so no zero bytes get into the text. A length
        // of 0 is possible, so empty files are covered too.
        for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
        Put(save + "fuzz.txt", text);
        int id = static_cast<int>(Call("file_text_open_read", {"fuzz.txt"}).Real());
        ASSERT_GE(id, 1);
        // The step limit is needed because some calls consume nothing: eoln only looks,
        // read_string stays in front of a line end, and read_real leaves a letter unread. Waiting
        // for eof alone would make the length of a round depend on luck.
        for (int step = 0; step < 30 && Call("file_text_eof", {id}).Real() == 0; ++step) {
            switch (rng() % 4) {
                case 0: Call("file_text_read_string", {id}); break;
                case 1: Call("file_text_readln", {id}); break;
                case 2: Call("file_text_read_real", {id}); break;
                default: Call("file_text_eoln", {id}); break;
            }
        }
        // Without this close the 31 records would run out long before round 300, and the ASSERT
        // above would fail.
        Call("file_text_close", {id});
    }
    // Reading damaged text or reading at the end through an open handle is no error, so nothing
    // may have been raised in any round.
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
