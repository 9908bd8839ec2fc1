/*
 * Keeps price lists in memory, reads and writes them as versioned archive records, and holds one
 * program-wide default list. A record is the version, the counted packages, the counted portrait
 * packs and then the two group prices; WritePackages and ReadPackages must keep to the same order.
 * Copying and reading both fill a table through AddPackage and AddPortraitPack, so the unique-code
 * rule holds on either path. The defaults are one static table, loaded on first use and handed out
 * by reference, so later callers see an edit even before it is saved.
 */
#include "orders/Packages.h"

#include "common/Archive.h"
#include "common/MyException.h"
#include "document/RecordChecks.h"
#include "platform/com/HResult.h"
#include "platform/registry/Profile.h"

#include <utility>

namespace {

constexpr const char *kPackagesSource = "Packages";
constexpr int kLineAddPackage = 103;
constexpr int kLineDescription = 116;
constexpr int kLinePackagePrice = 126;
constexpr int kLineAddPortraitPack = 152;
constexpr int kLinePortraitPrice = 165;
constexpr int kLineVersion = 272;
constexpr int kLineDuplicate = 280;

const QString kDefaultsSection = QStringLiteral("General");
const QString kDefaultsEntry = QStringLiteral("Packages");

[[noreturn]] void ThrowInvalidArg(int line)
{
    throw CMyException(E_INVALIDARG, "E_INVALIDARG", kPackagesSource, line);
}

struct DefaultPackages
{
    PACKAGES table;
    bool loaded = false;
};

DefaultPackages &Defaults()
{
    static DefaultPackages defaults;
    return defaults;
}

} // namespace

COleCurrency NullCurrency()
{
    // The raw value is 0 too; the status is what tells no price apart from a price of zero.
    COleCurrency value = COleCurrency::FromRaw(0);
    value.SetStatus(COleCurrency::null);
    return value;
}

std::int64_t PriceOrZero(const COleCurrency &price)
{
    // m_cur counts ten-thousandths of a unit, so a valid 20.00 gives 200000, not 20.
    return price.GetStatus() == COleCurrency::valid ? price.m_cur : 0;
}

PACKAGES::PACKAGES() : m_compositePrice(NullCurrency()), m_traditionalPrice(NullCurrency()) {}

PACKAGES::PACKAGES(const PACKAGES &other) : PACKAGES()
{
    *this = other;
}

PACKAGES &PACKAGES::operator=(const PACKAGES &other)
{
    // Without this test RemoveAll would empty the source before its rows are copied.
    if (this == &other)
        return *this;
    RemoveAll();
    for (const PACKAGE &row : other.m_packages)
        AddPackage(row.code, row.description, row.price);
    for (const PORTRAIT_PACK &row : other.m_portraitPacks)
        AddPortraitPack(row.code, row.price);
    m_compositePrice = other.m_compositePrice;
    m_traditionalPrice = other.m_traditionalPrice;
    return *this;
}

void PACKAGES::AddPackage(const QString &code, const QString &description, const COleCurrency &price)
{
    // Checked before anything is added, so a refused code leaves the rows, codes and index in
    // step.
    if (HasPackage(code))
        ThrowInvalidArg(kLineAddPackage);
    m_packages.push_back(PACKAGE{code, description, price});
    m_packageCodes.push_back(code);
    // The index keeps the row's position: the first package gets 0, the second 1. Rows are
    // appended or cleared together but not removed singly, so stored positions stay right.
    m_packageIndex.emplace(code, m_packages.size() - 1);
}

bool PACKAGES::HasPackage(const QString &code) const
{
    return m_packageIndex.count(code) != 0;
}

QString PACKAGES::GetPackageDescription(const QString &code) const
{
    const auto found = m_packageIndex.find(code);
    if (found == m_packageIndex.end())
        ThrowInvalidArg(kLineDescription);
    return m_packages[found->second].description;
}

COleCurrency PACKAGES::GetPackagePrice(const QString &code) const
{
    const auto found = m_packageIndex.find(code);
    if (found == m_packageIndex.end())
        ThrowInvalidArg(kLinePackagePrice);
    return m_packages[found->second].price;
}

void PACKAGES::AddPortraitPack(const QString &code, const COleCurrency &price)
{
    // Portrait packs have their own list and index, so a code may be both a package and a portrait
    // pack.
    if (HasPortraitPack(code))
        ThrowInvalidArg(kLineAddPortraitPack);
    m_portraitPacks.push_back(PORTRAIT_PACK{code, price});
    m_portraitCodes.push_back(code);
    m_portraitIndex.emplace(code, m_portraitPacks.size() - 1);
}

bool PACKAGES::HasPortraitPack(const QString &code) const
{
    return m_portraitIndex.count(code) != 0;
}

COleCurrency PACKAGES::GetPortraitPackPrice(const QString &code) const
{
    const auto found = m_portraitIndex.find(code);
    if (found == m_portraitIndex.end())
        ThrowInvalidArg(kLinePortraitPrice);
    return m_portraitPacks[found->second].price;
}

void PACKAGES::RemoveAll()
{
    m_packages.clear();
    m_packageCodes.clear();
    m_packageIndex.clear();
    m_portraitPacks.clear();
    m_portraitCodes.clear();
    m_portraitIndex.clear();
    m_compositePrice = NullCurrency();
    m_traditionalPrice = NullCurrency();
}

bool PACKAGES::LoadDefaults()
{
    try {
        const std::optional<QByteArray> bytes = GetProfileBinary(kDefaultsSection, kDefaultsEntry);
        if (!bytes || bytes->isEmpty())
            return true;
        jvq::TArchiveMemory ar(*bytes);
        ReadPackages(ar, *this);
        return true;
    } catch (...) {
        return false;
    }
}

bool PACKAGES::SaveDefaults() const
{
    return StoreProfileRecord(kDefaultsSection, kDefaultsEntry, [this](jvq::Archive &ar) { WritePackages(ar, *this); });
}

bool operator==(const PACKAGES &a, const PACKAGES &b)
{
    if (a.m_packages.size() != b.m_packages.size() || a.m_portraitPacks.size() != b.m_portraitPacks.size())
        return false;
    for (std::size_t i = 0; i < a.m_packages.size(); ++i) {
        const auto &x = a.m_packages[i];
        const auto &y = b.m_packages[i];
        // Codes are compared exactly here, so "a1" and "A1" make two tables differ although
        // HasPackage treats them as one code. Row order counts as well.
        if (x.code != y.code || x.description != y.description || !(x.price == y.price))
            return false;
    }
    for (std::size_t i = 0; i < a.m_portraitPacks.size(); ++i)
        if (a.m_portraitPacks[i].code != b.m_portraitPacks[i].code ||
            !(a.m_portraitPacks[i].price == b.m_portraitPacks[i].price))
            return false;
    return a.m_compositePrice == b.m_compositePrice && a.m_traditionalPrice == b.m_traditionalPrice;
}

void WriteCurrency(jvq::Archive &ar, const COleCurrency &value)
{
    // Any status but valid writes the single byte 0, so an invalid price comes back as null. A
    // valid 20.00 takes nine bytes: the 1 and the value 200000.
    if (value.GetStatus() == COleCurrency::valid) {
        ar.WriteByte(1);
        ar.WriteInt64(value.m_cur);
    } else {
        ar.WriteByte(0);
    }
}

COleCurrency ReadCurrency(jvq::Archive &ar)
{
    if (ar.ReadByte() != 0)
        return COleCurrency::FromRaw(ar.ReadInt64());
    return NullCurrency();
}

void WritePackages(jvq::Archive &ar, const PACKAGES &table)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteInt32(std::int32_t(table.Packages().size()));
    for (const PACKAGES::PACKAGE &row : table.Packages()) {
        jvq::WriteArchiveString(ar, row.code);
        jvq::WriteArchiveString(ar, row.description);
        WriteCurrency(ar, row.price);
    }
    ar.WriteInt32(std::int32_t(table.PortraitPacks().size()));
    for (const PACKAGES::PORTRAIT_PACK &row : table.PortraitPacks()) {
        jvq::WriteArchiveString(ar, row.code);
        WriteCurrency(ar, row.price);
    }
    WriteCurrency(ar, table.GetCompositeGroupPrice());
    WriteCurrency(ar, table.GetTraditionalGroupPrice());
}

void ReadPackages(jvq::Archive &ar, PACKAGES &table)
{
    // The version is checked before the clear, so an unknown one leaves the table as it was.
    jvq::ReadVersion(ar, {1}, kPackagesSource, kLineVersion);
    table.RemoveAll();
    // The counts come from the file: refused before any row when the bytes left cannot
    // hold them. A code that repeats one already read makes the record damaged.
    const std::int32_t packages = ar.ReadInt32();
    // Three bytes is the smallest package row: one for each empty string and one for a null price.
    // A count of 10 therefore needs at least 30 bytes left.
    records::CheckCountFits(ar, packages, 1 + 1 + 1);
    for (std::int32_t i = 0; i < packages; ++i) {
        const QString code = jvq::ReadCString(ar);
        const QString description = jvq::ReadCString(ar);
        const COleCurrency price = ReadCurrency(ar);
        // Tested here so that a repeat is reported as a damaged record, not as the E_INVALIDARG
        // that AddPackage would throw.
        if (table.HasPackage(code))
            records::ThrowBadIndex(kPackagesSource, kLineDuplicate);
        table.AddPackage(code, description, price);
    }
    const std::int32_t portraits = ar.ReadInt32();
    records::CheckCountFits(ar, portraits, 1 + 1);
    for (std::int32_t i = 0; i < portraits; ++i) {
        const QString code = jvq::ReadCString(ar);
        const COleCurrency price = ReadCurrency(ar);
        if (table.HasPortraitPack(code))
            records::ThrowBadIndex(kPackagesSource, kLineDuplicate);
        table.AddPortraitPack(code, price);
    }
    table.SetCompositeGroupPrice(ReadCurrency(ar));
    table.SetTraditionalGroupPrice(ReadCurrency(ar));
}

bool StoreProfileRecord(const QString &section, const QString &entry, const std::function<void(jvq::Archive &)> &write)
{
    QByteArray bytes;
    try {
        jvq::TArchiveMemory ar;
        write(ar);
        bytes = ar.ToByteArray();
    } catch (...) {
        // Only a whole record is stored: half a record would make the value unreadable.
        return false;
    }
    return WriteProfileBinary(section, entry, bytes);
}

PACKAGES &GetDefaultPackages()
{
    DefaultPackages &defaults = Defaults();
    if (!defaults.loaded) {
        // Set before the load, so a load that fails is not tried again on each call.
        defaults.loaded = true;
        try {
            defaults.table.LoadDefaults();
        } catch (...) {
        }
    }
    return defaults.table;
}

bool SetDefaultPackages(const PACKAGES &table)
{
    // Going through GetDefaultPackages marks the defaults as loaded, so a later call cannot
    // replace the new table with the stored one.
    PACKAGES &defaults = GetDefaultPackages();
    defaults = table;
    return defaults.SaveDefaults();
}

void EditDefaultPackages(const PackagesEditor &editor, QWidget *parent)
{
    PACKAGES &defaults = GetDefaultPackages();
    // The editor works on the defaults themselves, so its changes are in use at once; only a true
    // result writes them to the profile.
    if (editor && editor(defaults, parent))
        defaults.SaveDefaults();
}

void ResetDefaultPackagesForTests()
{
    // Loading leaves the table unchanged when no value is stored, so the old rows must be cleared
    // here or they would survive the reset.
    Defaults().table.RemoveAll();
    Defaults().loaded = false;
}
