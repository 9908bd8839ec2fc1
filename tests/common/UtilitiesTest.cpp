/*
 * Checks the helpers for paths, delimited fields, text lines, trimming, layout, folders, file
 * search, dialogs and code pages against fixed expected results. Larger sets of cases are tables
 * walked in a loop, with a trace that names the failing row. The text readers work on in-memory
 * buffers and consume them, so the order of the reads within a test matters. Tests that touch
 * files use temporary folders, and those that touch settings or dialogs first put a scoped object
 * in place.
 */
#include "common/FindFiles.h"
#include "common/PathUtils.h"
#include "common/TextLines.h"
#include "common/Utilities.h"

#include "platform/registry/Profile.h"
#include "platform/ui/DialogSeam.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// One row of the path table. The operation is named by text so that one table can cover several
// functions; those with one argument leave b empty.
struct PathCase
{
    const char *operation;
    QString a, b;
    QString expected;
};

QString Apply(const PathCase &c)
{
    const QString op = QString::fromLatin1(c.operation);
    if (op == "JoinPath")
        return JoinPath(c.a, c.b);
    if (op == "GetPathName")
        return GetPathName(c.a);
    if (op == "GetPathFolder")
        return GetPathFolder(c.a);
    if (op == "GetPathTitle")
        return GetPathTitle(c.a);
    if (op == "GetPathExtension")
        return GetPathExtension(c.a);
    if (op == "AddTrailingSlash")
        return AddTrailingSlash(c.a);
    if (op == "RemoveTrailingSlash")
        return RemoveTrailingSlash(c.a);
    // A misspelt name must fail by itself, because the empty result could equal the expected text
    // of a row.
    ADD_FAILURE() << "unknown operation " << c.operation;
    return QString();
}

TEST(PathTexts, Table)
{
    // JoinPath adds a slash only when neither side brings a separator, and drops one when both do:
    // "C:\a\" and "\b" give "C:\a\b". An empty side adds none. A trailing separator counts as part
    // of the last name, so "/a/" has the name "a/". The extension starts at the last dot of the
    // name; dots in folders and a dot that opens the name do not count, so "/x/.txt" has the title
    // ".txt" and no extension.
    const PathCase cases[] = {
        {"JoinPath", "/a", "b", "/a/b"},
        {"JoinPath", "/a/", "/b", "/a/b"},
        {"JoinPath", "", "b", "b"},
        {"JoinPath", "/a", "", "/a"},
        {"JoinPath", "C:\\a", "b", "C:\\a/b"},
        {"JoinPath", "C:\\a\\", "\\b", "C:\\a\\b"},
        {"JoinPath", "C:", "b", "C:b"},
        {"JoinPath", "/a", "/b", "/a/b"},
        {"JoinPath", "ab:", "c", "ab:/c"}, // ':' separates only in a drive prefix
        {"GetPathName", "C:\\a\\b.jpg", "", "b.jpg"},
        {"GetPathName", "/a/", "", "a/"},
        {"GetPathName", "C:\\a\\", "", "a\\"},
        {"GetPathName", "plain", "", "plain"},
        {"GetPathName", "x:y/z:w", "", "z:w"},
        {"GetPathFolder", "C:\\a\\b.jpg", "", "C:\\a"},
        {"GetPathFolder", "/a/b/c.jpg", "", "/a/b"},
        {"GetPathFolder", "b.jpg", "", ""},
        {"GetPathTitle", "/a.b/file", "", "file"},
        {"GetPathExtension", "/a.b/file", "", ""},
        {"GetPathTitle", "/x/photo.final.jpg", "", "photo.final"},
        {"GetPathExtension", "/x/photo.final.jpg", "", "jpg"},
        {"GetPathTitle", "/x/.txt", "", ".txt"},
        {"GetPathExtension", "/x/.txt", "", ""},
        {"GetPathExtension", "C:\\a.b\\file.JPG", "", "JPG"},
        {"AddTrailingSlash", "/a", "", "/a/"},
        {"AddTrailingSlash", "C:\\a\\", "", "C:\\a\\"},
        {"AddTrailingSlash", "", "", ""},
        {"RemoveTrailingSlash", "/a//", "", "/a/"},
        {"RemoveTrailingSlash", "/a", "", "/a"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.operation) + "(" + c.a.toStdString() + ", " + c.b.toStdString() + ")");
        EXPECT_EQ(Apply(c), c.expected);
    }
}

TEST(DelimitedFields, QuotedAndPlainFieldsTable)
{
    struct Case
    {
        QString line;
        QStringList fields; // every field cut off until the line is empty
    };
    // A doubled quote inside a quoted field stands for one quote and leaves the field open. In the
    // second row the comma after x"" is therefore still text, and the quote after y closes the
    // field, giving x",y and then z.
    const Case cases[] = {
        {"\"a\"\"b\",x", {"a\"b", "x"}},
        {"\"x\"\",y\",z", {"x\",y", "z"}},
        {"\"abc", {"abc"}},
        {"a,,b", {"a", "", "b"}},
        {"a,b", {"a", "b"}},
        {"abc", {"abc"}},
        {"\"ab\"cd,e", {"abcd", "e"}},  // text after the closing quote stays in the field
        {"\"\",x", {"", "x"}},
        {"\"a,b\"", {"a,b"}},
        {"\"say \"\"hi\"\"\",2", {"say \"hi\"", "2"}},
        {"\"open\"\"", {"open\""}},       // unclosed after a doubled quote
        {" a , b ", {" a ", " b "}},       // nothing is trimmed
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // Each call cuts the field and its delimiter off the line, so the loop works on a copy and
        // ends when nothing is left.
        QString line = c.line;
        QStringList got;
        do {
            got.append(ExtractDelimitedField(line, QLatin1Char(',')));
        } while (!line.isEmpty());
        EXPECT_EQ(got, c.fields);
    }
    QString empty;
    EXPECT_EQ(ExtractDelimitedField(empty, QLatin1Char(',')), QString());
    // Only the delimiter passed in separates: with a tab, the comma stays in the rest of the line.
    QString tabbed("a\tb,c");
    EXPECT_EQ(ExtractDelimitedField(tabbed, QLatin1Char('\t')), QString("a"));
    EXPECT_EQ(tabbed, QString("b,c"));
}

TEST(TextLines, CrLfAndCrLfEachEndALine)
{
    // The pair \r\n ends one line, not two, so this gives four lines; the last counts although
    // nothing ends it.
    QByteArray data("one\rtwo\nthree\r\nfour");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QString line;
    QStringList lines;
    while (ReadTextLine(buffer, line))
        lines.append(line);
    EXPECT_EQ(lines, QStringList({"one", "two", "three", "four"}));
    // Reading past the end keeps failing and also clears the line left from the read before.
    EXPECT_FALSE(ReadTextLine(buffer, line));
    EXPECT_TRUE(line.isEmpty());
}

TEST(TextLines, FilesWithTheUtf8MarkReadAsUtf8)
{
    struct Case {
        const char *name;
        QByteArray data;
        int maxLength;
        TextBytes kind;
        QStringList lines;
    };
    // The literals are split because a hex escape takes in every hex digit after it: the d and e
    // after \xE4 would become part of the number. The length limit counts characters, not bytes: a
    // limit of 2 keeps two "ä", which are four bytes.
    const Case cases[] = {
        {"no mark: Windows-1252", QByteArray("Gr\xE4" "de\n"), -1, TextBytes::Windows1252, {QString::fromUtf8("Gräde")}},
        {"mark: UTF-8, mark skipped", QByteArray("\xEF\xBB\xBF" "Gr\xC3\xA4" "d\xC3\xA9\r\nLee\n"), -1, TextBytes::Utf8,
         {QString::fromUtf8("Grädé"), QStringLiteral("Lee")}},
        {"cut in characters", QByteArray("\xEF\xBB\xBF\xC3\xA4\xC3\xA4\xC3\xA4\n"), 2, TextBytes::Utf8,
         {QString::fromUtf8("ää")}},
        {"half a mark is text", QByteArray("\xEF\xBB" "x\n"), -1, TextBytes::Windows1252, {QString::fromUtf8("ï»x")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.data;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Comes before the first line is read, as it moves past the mark, and its result tells
        // ReadTextLine how to decode what follows. Half a mark has to be left in place, since it
        // is text.
        const TextBytes kind = SkipTextFileMark(buffer);
        EXPECT_EQ(kind, c.kind);
        QString line;
        QStringList lines;
        while (ReadTextLine(buffer, line, c.maxLength, kind))
            lines.append(line);
        EXPECT_EQ(lines, c.lines);
    }
}

// Subject lists: the mark says UTF-8; without it, well-formed UTF-8 with a non-ASCII
// character is UTF-8 as well, and anything else is Windows-1252. The lines start at the
// beginning of the text either way.
TEST(TextLines, SubjectFilesWithoutTheMarkAreUtf8WhenTheirBytesAre)
{
    struct Case {
        const char *name;
        QByteArray data;
        TextBytes kind;
        QStringList lines;
    };
    // The long row holds C3 AB, a valid UTF-8 "ë", but the lone EB on the next line settles the
    // whole file as Windows-1252, so the pair reads as two characters. Detection therefore has to
    // look beyond the first 100000 bytes. Plain ASCII reads the same either way and is reported as
    // Windows-1252.
    const Case cases[] = {
        {"UTF-8 without the mark", QByteArray("Garc\xC3\xAD" "a,Zo\xC3\xAB\r\n\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\n"), TextBytes::Utf8,
         {QString::fromUtf8("Garc\u00eda,Zo\u00eb"), QString::fromUtf8("\u0418\u0432\u0430\u043d")}},
        {"with the mark", QByteArray("\xEF\xBB\xBFZo\xC3\xAB\n"), TextBytes::Utf8, {QString::fromUtf8("Zo\u00eb")}},
        {"Windows-1252", QByteArray("Garc\xED" "a,Zo\xEB\n"), TextBytes::Windows1252,
         {QString::fromUtf8("Garc\u00eda,Zo\u00eb")}},
        // One Windows-1252 byte late in a long file makes the whole file Windows-1252.
        {"UTF-8 up to a late Windows-1252 byte", QByteArray(100000, 'a') + "\xC3\xAB\n\xEB\n", TextBytes::Windows1252,
         {QString(100000, u'a') + QString::fromUtf8("\u00c3\u00ab"), QString::fromUtf8("\u00eb")}},
        {"ASCII only", QByteArray("Smith,Ann\n"), TextBytes::Windows1252, {QStringLiteral("Smith,Ann")}},
        {"empty", QByteArray(), TextBytes::Windows1252, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray data = c.data;
        QBuffer buffer(&data);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const TextBytes kind = DetectTextFileBytes(buffer);
        EXPECT_EQ(kind, c.kind);
        QString line;
        QStringList lines;
        while (ReadTextLine(buffer, line, -1, kind))
            lines.append(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(TextLines, EmptyLinesMaxLengthAndCodePage)
{
    // The first \r\n and the \n after it are two line ends, hence two empty lines, and an empty
    // line is still a successful read.
    QByteArray data("\r\n\nabcdef\n\x80\xE9\n");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QString line;
    ASSERT_TRUE(ReadTextLine(buffer, line));
    EXPECT_EQ(line, QString());
    ASSERT_TRUE(ReadTextLine(buffer, line));
    EXPECT_EQ(line, QString());
    ASSERT_TRUE(ReadTextLine(buffer, line, 3));
    EXPECT_EQ(line, QString("abc")); // the rest of the line is read and dropped
    ASSERT_TRUE(ReadTextLine(buffer, line));
    // Without a kind argument the bytes are Windows-1252, where 0x80 is the euro sign; in Latin-1
    // it would be a control character.
    EXPECT_EQ(line, QString::fromUtf8("€é"));
    EXPECT_FALSE(ReadTextLine(buffer, line));
}

TEST(TextLines, ReadTextCharPutsBackByteAfterLoneCr)
{
    // After \r the reader must look at the next byte to see whether it is \n. Here it is x, which
    // has to come back on the next call. The last \r has no byte after it and still gives a line
    // end.
    QByteArray data("\rx\r");
    QBuffer buffer(&data);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    EXPECT_EQ(ReadTextChar(buffer), '\n');
    EXPECT_EQ(ReadTextChar(buffer), 'x');
    EXPECT_EQ(ReadTextChar(buffer), '\n');
    EXPECT_EQ(ReadTextChar(buffer), -1);
}

TEST(TextTrimming, SpacesOnlyAndUpToNul)
{
    EXPECT_EQ(TrimSpaces("  a b  "), QString("a b"));
    // Only spaces are trimmed, so tabs stay. In the next check the text ends at the NUL, and the
    // space before it is then trimmed too.
    EXPECT_EQ(TrimSpaces("\ta\t"), QString("\ta\t"));
    EXPECT_EQ(TrimSpaces(QString("ab ") + QChar(0) + "cd"), QString("ab"));
    // The numbers are a start and an end that is not included: positions 1 to 7 are " hello ",
    // which trims to "hello". Values outside the text are clamped, and an end before the start
    // gives an empty result.
    EXPECT_EQ(TrimmedMid("  hello world ", 1, 8), QString("hello"));
    EXPECT_EQ(TrimmedMid("abc", -5, 99), QString("abc"));
    EXPECT_EQ(TrimmedMid("abc", 2, 1), QString());
}

TEST(AspectFitting, InsideOutsideAndDegenerate)
{
    // Inside, the height of 50 is the limit, and the 50 pixels left over in width are halved into
    // a margin of 25. Outside, the width of 100 is the limit, so the height becomes 100 and sticks
    // out by 25 at the top and bottom.
    EXPECT_EQ(FitAspectInside(QRect(0, 0, 100, 50), 1, 1), QRect(25, 0, 50, 50));
    EXPECT_EQ(FitAspectOutside(QRect(0, 0, 100, 50), 1, 1), QRect(0, -25, 100, 100));
    // An aspect with a zero side cannot be fitted, so the rectangle comes back unchanged.
    EXPECT_EQ(FitAspectInside(QRect(10, 20, 100, 50), 0, 1), QRect(10, 20, 100, 50));
    // An odd leftover pixel goes to the left margin.
    EXPECT_EQ(FitAspectInside(QRect(0, 0, 101, 50), 1, 1), QRect(26, 0, 50, 50));
    // The width is 300 * 4 / 5 = 240, and half of the 60 left over is the margin of 30.
    EXPECT_EQ(FitAspectInside(QRect(0, 0, 300, 300), 4, 5), QRect(30, 0, 240, 300));
}

TEST(ViewArrange, LockedGridFollowsWindowAndArrangeOffShowsOne)
{
    VIEW_ARRANGE v;
    v.locked = 1;
    v.lockedWidth = 100;
    v.lockedHeight = 120;
    // Only whole cells count: 450 / 100 gives 4 across and 250 / 120 gives 2 down. The last two
    // arguments are upper limits, as the 3 in the next check shows, and a window smaller than a
    // cell still gets one.
    EXPECT_EQ(v.GetAcrossDown(QRect(0, 0, 450, 250), 10, 10), QSize(4, 2));
    EXPECT_EQ(v.GetAcrossDown(QRect(0, 0, 450, 250), 3, 10), QSize(3, 2));
    EXPECT_EQ(v.GetAcrossDown(QRect(0, 0, 50, 50), 10, 10), QSize(1, 1));
    // Turning arrange off takes precedence over the locked size.
    v.arrange = 0;
    EXPECT_EQ(v.GetAcrossDown(QRect(0, 0, 450, 250), 10, 10), QSize(1, 1));
}

TEST(ViewArrange, LoadSaveRoundTripAndBadLockedSizeUnlocks)
{
    ScopedAppSettings settings;
    VIEW_ARRANGE v;
    v.across = 5;
    v.down = 3;
    v.locked = 1;
    v.lockedWidth = 80;
    v.lockedHeight = 90;
    v.Save("Images View", "Grid");
    // The value name is the prefix given to Save followed by the field's own name.
    EXPECT_EQ(GetProfileInt("Images View", "GridNoAcross", 0), 5);

    VIEW_ARRANGE loaded;
    loaded.Load("Images View", "Grid");
    EXPECT_EQ(loaded.across, 5);
    EXPECT_EQ(loaded.locked, 1);
    EXPECT_EQ(loaded.lockedHeight, 90);

    WriteProfileInt("Images View", "GridArrange", 2); // only exactly 1 arranges
    // One bad side spoils the whole locked size: the stored height is still 90, yet both sides
    // load as 1 and the lock is off.
    WriteProfileInt("Images View", "GridLockedX", 0);
    loaded.Load("Images View", "Grid");
    EXPECT_EQ(loaded.arrange, 0);
    EXPECT_EQ(loaded.locked, 0);
    EXPECT_EQ(loaded.lockedWidth, 1);
    EXPECT_EQ(loaded.lockedHeight, 1);
}

TEST(CreateFolderPath, CreatesChainAcceptsExistingRefusesBareServer)
{
    QTemporaryDir dir;
    // Both kinds of slash separate folders, even mixed in one path, and a trailing one is
    // accepted.
    const QString deep = dir.path() + "/one\\two/three/";
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(QFileInfo(dir.path() + "/one/two/three").isDir());
    EXPECT_TRUE(CreateFolderPath(deep)); // already there
    EXPECT_FALSE(CreateFolderPath("\\\\server"));

    // A plain file stands where a folder of the chain would have to be, so nothing can be created
    // below it.
    QFile blocker(dir.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(CreateFolderPath(dir.path() + "/file/sub"));
}

TEST(FindFiles, SkipsFoldersAndDotFilesMatchesIgnoringCase)
{
    QTemporaryDir dir;
    // The files are made out of order and in mixed case, so the expected list also shows that the
    // names come back sorted. "d.jpeg" must not match "*.jpg".
    for (const char *name : {"b.JPG", "a.jpg", ".hidden.jpg", "c.png", "d.jpeg"}) {
        QFile f(dir.path() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("folder.jpg");

    CFindFiles find(dir.path() + "/*.jpg");
    QStringList found;
    // An empty name marks the end of the search, and asking again after the end gives an empty
    // name once more.
    for (QString name = find.First(); !name.isEmpty(); name = find.Next())
        found.append(name);
    EXPECT_EQ(found, QStringList({"a.jpg", "b.JPG"}));
    EXPECT_EQ(find.Next(), QString());

    // The pattern may follow a backslash, and each ? stands for one character.
    CFindFiles one(dir.path() + "\\?.pn?");
    EXPECT_EQ(one.First(), QString("c.png"));
    EXPECT_EQ(CFindFiles(dir.path() + "/missing/*.*").First(), QString());
    // "*.*" matches a name without a dot as well.
    EXPECT_TRUE(CFindFiles::MatchesWildcard("x", "*.*"));
    EXPECT_TRUE(CFindFiles::MatchesWildcard("IMG_0001.Jpg", "img_*.jpg"));
    EXPECT_FALSE(CFindFiles::MatchesWildcard("IMG_0001.jpgx", "img_*.jpg"));
}

TEST(SharedFolder, FromSettingOrUserDataFolder)
{
    ScopedAppSettings settings;
    EXPECT_TRUE(GetSharedFolder().endsWith("/Harrowind Shared"));
    // The configured folder replaces the default, and it may end with a slash or not: the result
    // has exactly one slash before the shared folder's name.
    settings.store().SetString(kSharedFolderSection, kCommonFilesValue, "/opt/common");
    EXPECT_EQ(GetSharedFolder(), QString("/opt/common/Harrowind Shared"));
    settings.store().SetString(kSharedFolderSection, kCommonFilesValue, "/opt/common/");
    EXPECT_EQ(GetSharedFolder(), QString("/opt/common/Harrowind Shared"));
}

TEST(FullPath, AbsoluteAndCleaned)
{
    QString p = "/a/b/../c";
    // The path is rewritten in place; an empty one is refused.
    EXPECT_TRUE(MakeFullPath(p));
    EXPECT_EQ(p, QString("/a/c"));
    QString empty;
    EXPECT_FALSE(MakeFullPath(empty));
    EXPECT_TRUE(QDir(GetModuleFolder()).exists());
    EXPECT_FALSE(GetModuleFolder().endsWith('/'));
}

TEST(FolderPicker, AnswersThroughTheDialogSeam)
{
    ui::RecordingDialogs dialogs;
    ui::ScopedDialogs scoped(dialogs);
    // Answers are used up in order: the first dialog picks a folder, and the second has no answer,
    // as when it is cancelled, so BrowseForFolderOrKeep returns the folder it was given.
    dialogs.folderAnswers = {QString("/chosen"), std::nullopt};
    QString path;
    EXPECT_TRUE(BrowseForFolder(nullptr, path, "/start", "Pick"));
    EXPECT_EQ(path, QString("/chosen"));
    EXPECT_EQ(BrowseForFolderOrKeep(nullptr, "/start", "Pick"), QString("/start"));
    ASSERT_EQ(dialogs.folderDialogs.size(), 2u);
    EXPECT_EQ(dialogs.folderDialogs[0].directory, QString("/start"));
    EXPECT_EQ(dialogs.folderDialogs[0].caption, QString("Pick"));
}

TEST(CodePages, ConvertThroughUnicode)
{
    // The three bytes are the euro sign in UTF-8, and CP_ACP behaves as Windows-1252 here, where
    // it is the single byte 0x80.
    EXPECT_EQ(ConvertCodePage(QByteArray("\xE2\x82\xAC" "5"), CP_UTF8, CP_ACP), QByteArray("\x80" "5"));
    EXPECT_EQ(ConvertCodePage(QByteArray("\x80" "5"), 1252, CP_UTF8), QByteArray("\xE2\x82\xAC" "5"));
    // Windows-1252 has no "Ł", so a question mark takes its place.
    EXPECT_EQ(ConvertCodePage(QByteArray("\xC5\x81" "x"), CP_UTF8, CP_ACP), QByteArray("?x"));
    // The length of 5 is given so that the NUL and the text after it are in the input; conversion
    // stops at the NUL. An unknown code page gives an empty result.
    EXPECT_EQ(ConvertCodePage(QByteArray("ab\0cd", 5), CP_ACP, CP_UTF8), QByteArray("ab"));
    EXPECT_EQ(ConvertCodePage(QByteArray("x"), 12345, CP_UTF8), QByteArray());
    QString text;
    // The result is a QString, so "Ł" survives here, unlike in the conversion to CP_ACP above.
    // Empty input succeeds, but input that starts with a NUL fails.
    EXPECT_TRUE(Utf8ToAnsi(QByteArray("\xC5\x81ukasz"), text));
    EXPECT_EQ(text, QString::fromUtf8("Łukasz"));
    EXPECT_TRUE(Utf8ToAnsi(QByteArray(), text));
    EXPECT_FALSE(Utf8ToAnsi(QByteArray("\0x", 2), text));
}

} // namespace
