/*
 * Compares CleanFileName's output with expected names, then joins cleaned names to a folder and
 * asks IsPathInsideFolder whether the result is still below it. The last test checks
 * IsPathInsideFolder by itself, because the folder test relies on its verdict.
 */
#include "common/CleanFileName.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

struct CleanCase
{
    QString in;
    QString out;
};

TEST(CleanFileName, ReplacesReservedAndControlCharactersAndUnsafeComponents)
{
    // The device-name rows look at the part before the first dot, in either case: "Nul.tar.gz"
    // gains an underscore, while "COM10", "COM0" and "x.con" stay as they are.
    const CleanCase cases[] = {
        {"a:b/c", "a_b_c"},
        {"\"\\/:|><?*", "_________"},
        {QString("line\nfeed\ttab") + QChar(0) + "nul" + QChar(0x7F), "line_feed_tab_nul_"},
        {"Smith, Ann", "Smith, Ann"},
        {"Émilie Ærø", "Émilie Ærø"},
        {"", "_"},
        {".", "_"},
        {"..", "_"},
        {"...", "..."},
        {"con", "_con"},
        {"CON.txt", "_CON.txt"},
        {"Nul.tar.gz", "_Nul.tar.gz"},
        {"com1", "_com1"},
        {"LPT9.jpg", "_LPT9.jpg"},
        {"con .jpg", "_con .jpg"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"console", "console"},
        {"x.con", "x.con"},
    };
    for (const CleanCase &c : cases)
        EXPECT_EQ(CleanFileName(c.in), c.out) << c.in.toStdString();
}

TEST(CleanFileName, ResultNeverLeavesTheFolder)
{
    const QString root = QDir::tempPath() + "/export";
    for (const QString &name : {QString(".."), QString("../x"), QString("/etc/passwd"), QString("a\\..\\b"), QString()}) {
        const QString path = root + '/' + CleanFileName(name);
        EXPECT_TRUE(IsPathInsideFolder(root, path)) << name.toStdString();
    }
}

TEST(CleanFileName, InsideFolderCheck)
{
    EXPECT_TRUE(IsPathInsideFolder("/tmp/a", "/tmp/a/b/c.jpg"));
    EXPECT_TRUE(IsPathInsideFolder("/tmp/a/", "/tmp/a/b"));
    EXPECT_FALSE(IsPathInsideFolder("/tmp/a", "/tmp/a"));
    // A bare prefix comparison would accept this path; the match has to end at a separator.
    EXPECT_FALSE(IsPathInsideFolder("/tmp/a", "/tmp/ab/c"));
    // The ".." has to be resolved first: the path really means /tmp/b.
    EXPECT_FALSE(IsPathInsideFolder("/tmp/a", "/tmp/a/../b"));
    EXPECT_FALSE(IsPathInsideFolder("", "/tmp/a"));
}

} // namespace
