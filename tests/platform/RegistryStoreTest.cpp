#include "platform/registry/Profile.h"
#include "platform/registry/SettingsStore.h"
#include "platform/registry/TreeSettingsStore.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_REGISTRY_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define QV_REGISTRY_TEST_ASAN 1
#endif
#ifdef QV_REGISTRY_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include <functional>
#include <map>

namespace {

struct Backend
{
    const char *name;
    std::function<std::shared_ptr<SettingsStore>(const QString &folder)> make;
};

class SettingsStoreBackends : public ::testing::TestWithParam<Backend>
{
protected:
    QTemporaryDir dir;
    std::shared_ptr<SettingsStore> Make() { return GetParam().make(dir.path()); }
};

TEST_P(SettingsStoreBackends, ValuesKeepTheirTypeAndNamesIgnoreCase)
{
    auto store = Make();
    ASSERT_TRUE(store->SetDWord("General\\Details", "Count", 7));
    ASSERT_TRUE(store->SetString("General\\Details", "Name", "Łukasz, \"quoted\" = x"));
    ASSERT_TRUE(store->SetBinary("General/Details", "Block", QByteArray("\x00\x01\xFF", 3)));

    EXPECT_EQ(store->DWord("general/DETAILS", "count"), 7u);
    EXPECT_EQ(store->String("GENERAL\\details", "NAME"), QString("Łukasz, \"quoted\" = x"));
    EXPECT_EQ(store->Binary("General\\Details\\", "block"), QByteArray("\x00\x01\xFF", 3));
    // A value of another type is not read as the asked one.
    EXPECT_EQ(store->String("General\\Details", "Count"), std::nullopt);
    EXPECT_EQ(store->DWord("General\\Details", "Name"), std::nullopt);
    EXPECT_EQ(store->Value("General\\Details", "Missing"), std::nullopt);
    EXPECT_EQ(store->Value("Nowhere", "Count"), std::nullopt);

    // Replacing through another spelling keeps the first spelling and one entry.
    ASSERT_TRUE(store->SetString("general\\details", "COUNT", "now text"));
    EXPECT_EQ(store->ValueNames("General\\Details"), QStringList({"Count", "Name", "Block"}));
    EXPECT_EQ(store->String("General\\Details", "Count"), QString("now text"));
}

TEST_P(SettingsStoreBackends, ListDeleteAndRecursiveSectionDelete)
{
    auto store = Make();
    store->SetDWord("Paths\\Images", "Count", 1);
    store->SetString("Paths\\Images", "Path1", "/a");
    store->SetString("Paths\\Graphics\\Deep", "X", "y");
    store->SetDWord("Print", "Copies", 2);
    store->SetString("", "AtRoot", "r");

    EXPECT_EQ(store->SubSections(""), QStringList({"Paths", "Print"}));
    EXPECT_EQ(store->SubSections("paths"), QStringList({"Images", "Graphics"}));
    EXPECT_TRUE(store->SectionExists("PATHS\\graphics\\deep"));
    EXPECT_EQ(store->String("", "atroot"), QString("r"));

    EXPECT_TRUE(store->DeleteValue("Paths\\Images", "path1"));
    EXPECT_FALSE(store->DeleteValue("Paths\\Images", "Path1"));
    EXPECT_FALSE(store->DeleteValue("Missing", "Path1"));
    EXPECT_EQ(store->ValueNames("Paths\\Images"), QStringList({"Count"}));

    EXPECT_TRUE(store->DeleteSection("paths"));
    EXPECT_FALSE(store->SectionExists("Paths"));
    EXPECT_FALSE(store->SectionExists("Paths\\Graphics\\Deep"));
    EXPECT_FALSE(store->DeleteSection("Paths"));
    EXPECT_EQ(store->DWord("Print", "Copies"), 2u);
}

TEST_P(SettingsStoreBackends, NamesWithSeparatorsAndPercentSurvive)
{
    auto store = Make();
    store->SetString("S", "a/b\\c%2F", "v");
    store->Flush();
    auto again = GetParam().make(dir.path());
    EXPECT_EQ(again->ValueNames("S").value(0), QString("a/b\\c%2F"));
}

// A value with an empty name (a key's default value) is a value like any other.
TEST_P(SettingsStoreBackends, AValueWithAnEmptyNameSurvives)
{
    auto store = Make();
    store->SetString("S\\T", "", "default");
    store->SetDWord("S\\T", "Other", 7);
    store->Flush();
    auto again = GetParam().make(dir.path());
    EXPECT_EQ(again->ValueNames("S\\T"), (QStringList{"", "Other"}));
    EXPECT_EQ(again->Value("S\\T", ""), SettingValue::String("default"));
    EXPECT_EQ(again->ValueNames("S"), QStringList{});
    EXPECT_EQ(again->ValueNames(""), QStringList{});
}

const Backend kBackends[] = {
    {"Memory",
     [](const QString &folder) {
         // One store per folder, so making it again sees the same data, as a restart would.
         static std::map<QString, std::shared_ptr<SettingsStore>> stores;
         auto &store = stores[folder];
         if (!store)
             store = MakeMemorySettingsStore();
         return store;
     }},
    {"Ini", [](const QString &folder) { return MakeIniSettingsStore(folder + "/Quorvantelle.ini"); }},
};

// A settings file may hold hundreds of thousands of names side by side: finding, setting and
// deleting one compares a handful of names, however many sit beside it.
TEST_P(SettingsStoreBackends, FindingANameCostsTheSameHoweverManySitBesideIt)
{
    auto store = Make();
    constexpr int kNames = 5000;
    for (int i = 0; i < kNames; ++i) {
        store->SetDWord(QStringLiteral("Many\\Section%1").arg(i), QStringLiteral("Value"), std::uint32_t(i));
        store->SetDWord(QStringLiteral("Wide"), QStringLiteral("Value%1").arg(i), std::uint32_t(i));
    }
    const std::uint64_t before = settings_detail::NameComparisons();
    for (int i = 0; i < kNames; i += 97) {
        // Another spelling of the same names.
        EXPECT_EQ(store->DWord(QStringLiteral("MANY/section%1").arg(i), QStringLiteral("value")), std::uint32_t(i));
        EXPECT_EQ(store->DWord(QStringLiteral("wide"), QStringLiteral("VALUE%1").arg(i)), std::uint32_t(i));
        EXPECT_TRUE(store->SetDWord(QStringLiteral("Wide"), QStringLiteral("value%1").arg(i), 7));
        EXPECT_TRUE(store->DeleteValue(QStringLiteral("Many\\Section%1").arg(i), QStringLiteral("Value")));
    }
    EXPECT_FALSE(store->Value(QStringLiteral("Many\\Section0"), QStringLiteral("Value")));
    EXPECT_EQ(store->DWord(QStringLiteral("Wide"), QStringLiteral("Value97")), 7u);
    EXPECT_FALSE(store->Value(QStringLiteral("Wide"), QStringLiteral("Value%1").arg(kNames)));
    const std::uint64_t lookUps = 5 * (kNames / 97 + 1) + 3;
    // A level or a value name is found at its first comparison but for a clash of hashes.
    EXPECT_LE(settings_detail::NameComparisons() - before, 4 * lookUps);

    // Taking a whole section down, and every value of the wide one by one, is as quick.
    const std::uint64_t beforeDeletes = settings_detail::NameComparisons();
    for (int i = 0; i < kNames; ++i)
        store->DeleteValue(QStringLiteral("Wide"), QStringLiteral("Value%1").arg(i));
    EXPECT_TRUE(store->DeleteSection(QStringLiteral("Many")));
    EXPECT_LE(settings_detail::NameComparisons() - beforeDeletes, 8u * kNames);
    EXPECT_TRUE(store->ValueNames(QStringLiteral("Wide")).isEmpty());
    EXPECT_FALSE(store->SectionExists(QStringLiteral("Many")));
}

// Names that differ only in case are one name, beyond ASCII too, in a section large enough to
// be indexed as in a small one.
TEST_P(SettingsStoreBackends, NamesBeyondAsciiIgnoreCaseInLargeSections)
{
    auto store = Make();
    for (const int size : {1, 40}) {
        const QString section = QStringLiteral("Size%1").arg(size);
        for (int i = 0; i < size; ++i)
            store->SetDWord(section, QStringLiteral("Other%1").arg(i), 0);
        store->SetString(section, QStringLiteral("Łódź Ärger"), QStringLiteral("first"));
        store->SetString(section, QStringLiteral("łÓDŹ äRGER"), QStringLiteral("second"));
        store->SetString(section, QStringLiteral("\U0001D400"), QStringLiteral("math bold A"));
        EXPECT_EQ(store->String(section, QStringLiteral("ŁÓDŹ ÄRGER")), QStringLiteral("second")) << size;
        EXPECT_EQ(store->String(section, QStringLiteral("\U0001D400")), QStringLiteral("math bold A")) << size;
        EXPECT_FALSE(store->Value(section, QStringLiteral("Lodz Arger"))) << size;
        EXPECT_EQ(store->ValueNames(section).size(), size + 2) << size;
        EXPECT_TRUE(store->ValueNames(section).contains(QStringLiteral("Łódź Ärger"))) << "the first spelling is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(All, SettingsStoreBackends, ::testing::ValuesIn(kBackends),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(IniSettingsStore, NewStoreOnSameFileReadsSameValuesAndTypes)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/sub/Quorvantelle.ini";
    {
        auto first = MakeIniSettingsStore(file);
        first->SetDWord("General", "Big", 0xFFFFFFFFu);
        first->SetString("General", "Digits", "42");      // a text that looks like a number
        first->SetString("General", "Empty", "");
        first->SetBinary("General", "Bytes", QByteArray());
        first->SetString("General", "Tagged", "dword:5");  // a text that looks like a tag
        first->SetString("General", "Tricky", "Łukasz, \"q\" = x ;#\\n");
    }
    auto second = MakeIniSettingsStore(file);
    EXPECT_EQ(second->Value("general", "big"), SettingValue::DWord(0xFFFFFFFFu));
    EXPECT_EQ(second->Value("general", "digits"), SettingValue::String("42"));
    EXPECT_EQ(second->Value("general", "empty"), SettingValue::String(""));
    EXPECT_EQ(second->Value("general", "bytes"), SettingValue::Binary(QByteArray()));
    EXPECT_EQ(second->Value("general", "tagged"), SettingValue::String("dword:5"));
    EXPECT_EQ(second->Value("general", "tricky"), SettingValue::String("Łukasz, \"q\" = x ;#\\n"));
}

TEST(IniSettingsStore, ChangesReachTheFileOnTheNextEventLoopTurn)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/Quorvantelle.ini";
    auto store = MakeIniSettingsStore(file);
    for (int i = 0; i < 50; ++i)
        store->SetDWord("Batch", QString("V%1").arg(i), std::uint32_t(i));
    EXPECT_EQ(MakeIniSettingsStore(file)->DWord("Batch", "V49"), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(MakeIniSettingsStore(file)->DWord("Batch", "V49"), 49u);

    // The destructor writes what is pending; the queued write then finds the store gone.
    store->SetDWord("Batch", "Late", 1);
    store.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(MakeIniSettingsStore(file)->DWord("Batch", "Late"), 1u);
}

TEST(IniSettingsStore, FlushReportsAnUnwritableFile)
{
    QTemporaryDir dir;
    QFile blocker(dir.path() + "/notAFolder");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto store = MakeIniSettingsStore(dir.path() + "/notAFolder/Quorvantelle.ini");
    store->SetDWord("S", "V", 1);
    EXPECT_FALSE(store->Flush());
    EXPECT_EQ(store->DWord("S", "V"), 1u); // the value is still held
}

// A component that saves its settings with nothing in them still finds its section after a
// restart; values and subsections added later replace the marker that kept it.
TEST(IniSettingsStore, AnEmptySectionSurvivesARestart)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/empty.ini";
    {
        auto store = MakeIniSettingsStore(file);
        ASSERT_TRUE(store->CreateSection("Components\\{ABC}"));
        ASSERT_TRUE(store->CreateSection("Bare"));
        ASSERT_TRUE(store->Flush());
    }
    auto second = MakeIniSettingsStore(file);
    EXPECT_TRUE(second->SectionExists("Components\\{ABC}"));
    EXPECT_TRUE(second->SectionExists("Bare"));
    EXPECT_TRUE(second->ValueNames("Components\\{ABC}").isEmpty());
    EXPECT_EQ(second->SubSections("Components"), QStringList{"{ABC}"});

    second->SetDWord("Bare", "Now", 1);
    ASSERT_TRUE(second->Flush());
    auto third = MakeIniSettingsStore(file);
    EXPECT_EQ(third->ValueNames("Bare"), QStringList{"Now"});
    EXPECT_TRUE(third->SectionExists("Components\\{ABC}"));
}

// Two programs share the file: each write keeps what the other wrote to other values and
// sections, including what the other deleted.
TEST(IniSettingsStore, TwoStoresOnOneFileKeepEachOthersChanges)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/shared.ini";
    {
        auto seed = MakeIniSettingsStore(file);
        seed->SetDWord("Settings", "Old", 1);
        seed->SetDWord("Settings", "Doomed", 2);
        ASSERT_TRUE(seed->Flush());
    }
    auto first = MakeIniSettingsStore(file);
    auto second = MakeIniSettingsStore(file);
    first->SetString("Paths", "Images", "/a");
    first->DeleteValue("Settings", "Doomed");
    ASSERT_TRUE(first->Flush());
    second->SetString("Print", "Printer", "P1");
    second->SetDWord("Settings", "Old", 5);
    ASSERT_TRUE(second->Flush());
    first->SetDWord("Settings", "Late", 7);
    ASSERT_TRUE(first->Flush());

    auto reader = MakeIniSettingsStore(file);
    EXPECT_EQ(reader->String("Paths", "Images"), QString("/a"));
    EXPECT_EQ(reader->String("Print", "Printer"), QString("P1"));
    EXPECT_EQ(reader->DWord("Settings", "Old"), 5u);
    EXPECT_EQ(reader->DWord("Settings", "Late"), 7u);
    EXPECT_EQ(reader->DWord("Settings", "Doomed"), std::nullopt);
    // A write also brings the other's changes into the writer's own view.
    EXPECT_EQ(first->String("Print", "Printer"), QString("P1"));

    // Many writers at once: every value of each arrives.
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([file, w] {
            auto store = MakeIniSettingsStore(file);
            for (int i = 0; i < kValues; ++i) {
                store->SetDWord(QStringLiteral("Writer%1").arg(w), QStringLiteral("V%1").arg(i), std::uint32_t(i));
                store->Flush();
            }
        });
    }
    for (std::thread &t : writers)
        t.join();
    auto all = MakeIniSettingsStore(file);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(all->ValueNames(QStringLiteral("Writer%1").arg(w)).size(), kValues) << w;
    EXPECT_EQ(all->DWord("Settings", "Late"), 7u);
}

// Writes text as the whole of file, as a hand or another program would.
bool WriteHandFile(const QString &file, const QByteArray &text)
{
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

TEST(IniSettingsStore, HandWrittenValueWithoutTagReadsAsText)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/hand.ini";
    ASSERT_TRUE(WriteHandFile(file, "[Paths]\nCD=/media/cdrom\n"));
    auto store = MakeIniSettingsStore(file);
    EXPECT_EQ(store->String("paths", "cd"), QString("/media/cdrom"));
}

// A line whose name is empty, as another program or a hand may write it, is read as the
// section's value of that name and written back with the file.
TEST(IniSettingsStore, ALineWithAnEmptyNameIsKeptAndWrittenBack)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/hand.ini";
    ASSERT_TRUE(WriteHandFile(file, "[Paths]\n=sz:/media/cdrom\nCD=dword:2\n"));
    {
        auto store = MakeIniSettingsStore(file);
        EXPECT_EQ(store->String("paths", ""), QString("/media/cdrom"));
        store->SetDWord("Paths", "New", 1);
        ASSERT_TRUE(store->Flush());
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("\n=sz:/media/cdrom")) << "the line keeps its empty name";
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"hand.ini", "hand.ini.flock"}));
    auto store = MakeIniSettingsStore(file);
    EXPECT_EQ(store->ValueNames("Paths"), (QStringList{"", "CD", "New"}));
    EXPECT_EQ(store->String("paths", ""), QString("/media/cdrom"));
    EXPECT_EQ(store->DWord("paths", "cd"), 2u);
}

// A damaged or hand-made file of many sections and a section name thousands of levels deep:
// it loads comparing a few names a line, every value reads back, and a save writes it whole.
TEST(IniSettingsStore, ManySectionsAndADeepSectionLoadSaveAndReload)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/hand.ini";
    constexpr int kSections = 3000;
    constexpr int kLevels = 20000;
    QByteArray text;
    for (int i = 0; i < kSections; ++i)
        text += "[S" + QByteArray::number(i) + "]\nV=dword:" + QByteArray::number(i) + "\n";
    QByteArray deep;
    for (int i = 0; i < kLevels; ++i)
        deep += "L\\";
    text += "[" + deep + "End]\nV=sz:deep\n";
    ASSERT_TRUE(WriteHandFile(file, text));

    const QString deepSection = QString::fromLatin1(deep) + "End";
    const std::uint64_t before = settings_detail::NameComparisons();
    {
        auto store = MakeIniSettingsStore(file);
        EXPECT_LE(settings_detail::NameComparisons() - before, 4u * (kSections + kLevels));
        EXPECT_EQ(store->DWord("s2999", "v"), 2999u);
        EXPECT_EQ(store->String(deepSection, "V"), QString("deep"));
        EXPECT_EQ(store->SubSections(QString()).size(), kSections + 1);
        store->SetString(deepSection, "W", "new");
        store->SetDWord("S0", "W", 1);
        ASSERT_TRUE(store->Flush());
    }
    auto again = MakeIniSettingsStore(file);
    EXPECT_EQ(again->String(deepSection, "V"), QString("deep"));
    EXPECT_EQ(again->String(deepSection, "W"), QString("new"));
    EXPECT_EQ(again->DWord("S0", "W"), 1u);
    EXPECT_EQ(again->DWord("S1234", "V"), 1234u);
    EXPECT_TRUE(again->DeleteSection("L"));
    EXPECT_FALSE(again->SectionExists(deepSection));
}

// The bytes the program has allocated and not freed (under AddressSanitizer, its own count).
std::size_t HeapInUse()
{
#ifdef QV_REGISTRY_TEST_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

TEST(IniSettingsStore, ALoadedStoreHoldsASmallMultipleOfItsFile)
{
    // The shape of the program's own file: many small sections of the same few values, and
    // long numbered lists.
    QTemporaryDir dir;
    const QString path = dir.filePath("settings.ini");
    constexpr int kSections = 1500;
    {
        auto store = MakeIniSettingsStore(path);
        for (int i = 0; i < kSections; ++i) {
            const QString section = QStringLiteral("Features\\Feature %1\\Window").arg(i);
            store->SetDWord(section, "Enabled", std::uint32_t(i & 1));
            store->SetString(section, "Caption", QStringLiteral("Feature number %1").arg(i));
            store->SetBinary(section, "Placement", QByteArray(12, char(i)));
            store->SetString("Paths\\Images", QStringLiteral("Path%1").arg(i + 1), QStringLiteral("/srv/photos/school-%1").arg(i));
        }
        ASSERT_TRUE(store->Flush());
    }
    const qint64 fileBytes = QFileInfo(path).size();
    ASSERT_GT(fileBytes, 100000);

    const std::size_t before = HeapInUse();
    auto store = MakeIniSettingsStore(path);
    const std::size_t held = HeapInUse() - before;
    EXPECT_EQ(store->String("features\\feature 1499\\window", "caption"), "Feature number 1499");
    EXPECT_EQ(store->ValueNames("Paths\\Images").size(), kSections);
    // The tree's names and values are text of two bytes a character, in sections and entries
    // of their own: a few times the file, not a second copy of it besides.
    EXPECT_LT(double(held), 6.5 * double(fileBytes)) << held << " bytes held for a file of " << fileBytes;
}

TEST(AppSettings, ConfigFolderComesFromEnvironment)
{
    const QByteArray saved = qgetenv("QUORVANTELLE_CONFIG_DIR");
    qputenv("QUORVANTELLE_CONFIG_DIR", "/tmp/qv-somewhere/");
    EXPECT_EQ(SettingsFolder(), QString("/tmp/qv-somewhere"));
    EXPECT_EQ(SettingsFilePath(), QString("/tmp/qv-somewhere/Quorvantelle.ini"));
    qunsetenv("QUORVANTELLE_CONFIG_DIR");
    EXPECT_TRUE(SettingsFolder().endsWith("/Harrowind"));
    if (!saved.isEmpty())
        qputenv("QUORVANTELLE_CONFIG_DIR", saved);
}

TEST(AppSettings, ScopedStoreIsInstalledAndRestored)
{
    auto outer = MakeMemorySettingsStore();
    ScopedAppSettings a(outer);
    {
        ScopedAppSettings b;
        EXPECT_EQ(&AppSettings(), &b.store());
        WriteProfileInt("Settings", "Value", -3);
        EXPECT_EQ(GetProfileInt("settings", "value", 9), -3);
    }
    EXPECT_EQ(&AppSettings(), outer.get());
    EXPECT_EQ(GetProfileInt("Settings", "Value", 9), 9);
}

TEST(Profile, TypeMismatchReadsDefaultAndNullStringDeletes)
{
    ScopedAppSettings scoped;
    WriteProfileString("S", "Text", QString("12"));
    EXPECT_EQ(GetProfileInt("S", "Text", 5), 5);
    WriteProfileInt("S", "Int", 12);
    EXPECT_EQ(GetProfileString("S", "Int", "d"), QString("d"));
    EXPECT_TRUE(WriteProfileString("S", "Text", std::nullopt));
    EXPECT_EQ(GetProfileString("S", "Text", "gone"), QString("gone"));
    EXPECT_TRUE(WriteProfileString("S", "Never", std::nullopt));
    WriteProfileBinary("S", "Bin", QByteArray("ab"));
    EXPECT_EQ(GetProfileBinary("S", "Bin"), QByteArray("ab"));
    EXPECT_EQ(GetProfileBinary("S", "Int"), std::nullopt);
}

} // namespace
