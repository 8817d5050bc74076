/*
 * Paths are given new extensions, suffixes and folders, and the results are compared with tables
 * of expected text. Only the part after the last slash counts as the file name, so a dot in a
 * folder name must not be taken for an extension. The other concern is capacity: a result that
 * does not fit with its terminating zero is refused and the destination keeps its old text, which
 * the tests check at the exact boundary.
 */
#include "core/file_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(FileNames, ExtensionsAndJoinsTable)
{
    enum Kind { Change, Replace };
    struct Case {
        Kind kind;
        const char* path;
        const char* extension;
        const char* expected;
    };
    // Change drops the last extension, if there is one, and appends the new text, which need not
    // begin with a dot. Replace appends only when the name has no extension, so "/data/site.dat"
    // stays as it is.
    const Case cases[] = {
        {Change, "/data/site.dat", ".inv", "/data/site.inv"},
        {Change, "/data/run.2/site", ".inv", "/data/run.2/site.inv"},
        {Change, "/data/run.2/site.dat", ".inv", "/data/run.2/site.inv"},
        {Change, "./site", ".inv", "./site.inv"},
        {Change, "site", "_trim.dat", "site_trim.dat"},
        {Change, "a.b.c", ".inv", "a.b.inv"},
        {Change, "/data/run.2/", ".inv", "/data/run.2/.inv"},
        {Replace, "/data/site.dat", ".inv", "/data/site.dat"},
        {Replace, "/data/run.2/site", ".inv", "/data/run.2/site.inv"},
        {Replace, "site", ".inv", "site.inv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.extension);
        // The path is edited in place, so it needs a writable buffer with room to grow, not the
        // literal from the table.
        char path[Path_Capacity];
        strcpy(path, c.path);
        const int result = c.kind == Change ? change_extension(path, c.extension)
                                            : replace_extension(path, c.extension);
        EXPECT_EQ(result, 0);
        EXPECT_STREQ(path, c.expected);
        // The copying form must give the same text as the in-place one.
        if (c.kind == Change) {
            char copy[Path_Capacity];
            EXPECT_EQ(change_extension_copy(copy, c.path, c.extension), 0);
            EXPECT_STREQ(copy, c.expected);
        }
    }

    struct Join_Case {
        const char* folder;
        const char* name;
        const char* expected;
    };
    // A slash is added only where the folder lacks one, and an empty folder adds none, which keeps
    // the name relative.
    const Join_Case joins[] = {
        {"/tmp/buffer", "grrowt", "/tmp/buffer/grrowt"},
        {"/tmp/buffer/", "grrowt", "/tmp/buffer/grrowt"},
        {"/", "grrowt", "/grrowt"},
        {"", "grrowt", "grrowt"},
    };
    for (const Join_Case& j : joins) {
        SCOPED_TRACE(j.folder);
        char out[Path_Capacity];
        EXPECT_EQ(join_path(j.folder, j.name, out), 0);
        EXPECT_STREQ(out, j.expected);
    }
}

// A result that does not fit the buffer is refused and the buffer keeps what it held.
TEST(FileNames, TooLongResultFailsCleanly)
{
    std::string long_path = "/data/" + std::string(Path_Capacity - 10, 'x');
    char path[Path_Capacity];
    strcpy(path, long_path.c_str()); // 1020 characters: room for 3 more
    // 1020 characters, 4 more and the terminating zero need 1025 bytes, one more than the buffer
    // has.
    EXPECT_EQ(change_extension(path, ".inv"), File_Name_Too_Long);
    EXPECT_STREQ(path, long_path.c_str());
    EXPECT_EQ(replace_extension(path, ".inv"), File_Name_Too_Long);
    EXPECT_STREQ(path, long_path.c_str());
    EXPECT_EQ(change_extension(path, ".in"), 0); // exactly fills the buffer
    EXPECT_EQ(strlen(path), Path_Capacity - 1);

    char small[12];
    strcpy(small, "keep");
    // The joined path has 18 characters and cannot fit in 12 bytes. The shorter join below has 11,
    // which with the terminating zero fills the buffer exactly.
    EXPECT_EQ(join_path("/tmp/buffer", "grrowt", small, sizeof small), File_Name_Too_Long);
    EXPECT_STREQ(small, "keep");
    EXPECT_EQ(join_path("/tmp", "abcdef", small, sizeof small), 0);
    EXPECT_STREQ(small, "/tmp/abcdef");
    char copy[8];
    strcpy(copy, "keep");
    // "site.inv" has 8 characters, so the terminating zero would be the ninth byte of an 8-byte
    // buffer.
    EXPECT_EQ(change_extension_copy(copy, "site.dat", ".inv", sizeof copy), File_Name_Too_Long);
    EXPECT_STREQ(copy, "keep");
}

// Proposed names of exports and analysis files are cut inside the file name only.
TEST(FileNames, SuffixesCutOnlyTheFileName)
{
    // A dot that begins the file name does not start an extension, so ".inv" and "/data/.site" are
    // kept whole. Of several extensions only the last is cut: "site.a.inv" keeps "site.a".
    const char* cases[][3] = {
        {"/data/site.inv", "_model.xyz", "/data/site_model.xyz"},
        {"/data/run.2/site", "_Res_LCurve_num.txt", "/data/run.2/site_Res_LCurve_num.txt"},
        {"/data/run.2/site.a.inv", "_Iter3_Res_VOI.txt", "/data/run.2/site.a_Iter3_Res_VOI.txt"},
        {"/data/.site", "_model.xyz", "/data/.site_model.xyz"},
        {".inv", "_x", ".inv_x"},
        {"site.inv", "_x", "site_x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        char out[Path_Capacity];
        EXPECT_EQ(Add_File_Suffix(out, c[0], c[1]), 0);
        EXPECT_STREQ(out, c[2]);
    }
    char small[10];
    strcpy(small, "keep");
    // The result would be 17 characters long, against 9 that fit.
    EXPECT_EQ(Add_File_Suffix(small, "/d/site.inv", "_model.xyz", sizeof small), File_Name_Too_Long);
    EXPECT_STREQ(small, "keep");
}
