#pragma once
// A price list: packages (code, description, price), loose portrait packs (code, price;
// the code is a portrait pack's layout) and one price each for every composite group and
// every traditional group. Codes are unique case-insensitively (ASCII letters fold) within
// the packages and within the portrait packs. Each job keeps its own copy; the program's
// defaults live in the binary value "General"/"Packages".

#include "platform/com/OleDate.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "document/TextOrder.h"

namespace jvq {
class Archive;
}
class QWidget;

class PACKAGES
{
public:
    struct PACKAGE
    {
        QString code;
        QString description;
        COleCurrency price;
    };
    struct PORTRAIT_PACK
    {
        QString code;
        COleCurrency price;
    };

    /// A position in one of the two lists; valid until it passes the last row.
    class ITERATOR
    {
    public:
        ITERATOR() = default;
        bool IsValid() const { return m_codes && m_index < m_codes->size(); }
        const QString &Code() const { return (*m_codes)[m_index]; }
        std::size_t Index() const { return m_index; }

    private:
        friend class PACKAGES;
        ITERATOR(const std::vector<QString> *codes, std::size_t index) : m_codes(codes), m_index(index) {}
        const std::vector<QString> *m_codes = nullptr;
        std::size_t m_index = 0;
    };

    PACKAGES();
    PACKAGES(const PACKAGES &other);
    PACKAGES &operator=(const PACKAGES &other);

    /// Throws CMyException E_INVALIDARG, changing nothing, for a code already present.
    void AddPackage(const QString &code, const QString &description, const COleCurrency &price);
    bool HasPackage(const QString &code) const;
    /// Throw E_INVALIDARG for an absent code.
    QString GetPackageDescription(const QString &code) const;
    COleCurrency GetPackagePrice(const QString &code) const;
    ITERATOR BeginPackages() const { return ITERATOR(&m_packageCodes, 0); }
    ITERATOR PackagesNext(const ITERATOR &it) const { return ITERATOR(&m_packageCodes, it.Index() + 1); }

    void AddPortraitPack(const QString &code, const COleCurrency &price);
    bool HasPortraitPack(const QString &code) const;
    COleCurrency GetPortraitPackPrice(const QString &code) const;
    ITERATOR BeginPortraitPacks() const { return ITERATOR(&m_portraitCodes, 0); }
    ITERATOR PortraitPacksNext(const ITERATOR &it) const { return ITERATOR(&m_portraitCodes, it.Index() + 1); }

    void SetCompositeGroupPrice(const COleCurrency &price) { m_compositePrice = price; }
    COleCurrency GetCompositeGroupPrice() const { return m_compositePrice; }
    void SetTraditionalGroupPrice(const COleCurrency &price) { m_traditionalPrice = price; }
    COleCurrency GetTraditionalGroupPrice() const { return m_traditionalPrice; }

    /// Rows in list order.
    const std::vector<PACKAGE> &Packages() const { return m_packages; }
    const std::vector<PORTRAIT_PACK> &PortraitPacks() const { return m_portraitPacks; }

    /// Both lists empty, both group prices null.
    void RemoveAll();

    /// Reads "General"/"Packages"; a missing or empty value changes nothing and is true;
    /// a value that cannot be read is false.
    bool LoadDefaults();
    /// Writes the table to "General"/"Packages"; false, leaving the stored value as it
    /// was, when the record cannot be built or stored.
    bool SaveDefaults() const;

    friend bool operator==(const PACKAGES &a, const PACKAGES &b);

private:
    std::vector<PACKAGE> m_packages;
    std::vector<QString> m_packageCodes;
    std::map<QString, std::size_t, NoCaseAsciiLess> m_packageIndex;
    std::vector<PORTRAIT_PACK> m_portraitPacks;
    std::vector<QString> m_portraitCodes;
    std::map<QString, std::size_t, NoCaseAsciiLess> m_portraitIndex;
    COleCurrency m_compositePrice;
    COleCurrency m_traditionalPrice;
};

/// The currency record: 1 and the 8-byte value when valid, else 0.
void WriteCurrency(jvq::Archive &ar, const COleCurrency &value);
COleCurrency ReadCurrency(jvq::Archive &ar);
/// A null currency (no price).
COleCurrency NullCurrency();
/// Valid prices count, null and invalid ones are 0.
std::int64_t PriceOrZero(const COleCurrency &price);

void WritePackages(jvq::Archive &ar, const PACKAGES &table);
/// BadSchema ("Packages", 272) for an unknown version; EndOfFile on a short read or a count
/// the bytes left cannot hold; BadIndex for a code that repeats one already read.
void ReadPackages(jvq::Archive &ar, PACKAGES &table);

/// Builds a record with write into memory and stores it as a binary profile value only
/// when the whole record was built; false (the stored value untouched) otherwise.
bool StoreProfileRecord(const QString &section, const QString &entry, const std::function<void(jvq::Archive &)> &write);

/// The program's default price list, read from the registry on the first call of the run.
PACKAGES &GetDefaultPackages();
/// Copies the table into the defaults and writes them; the result of SaveDefaults.
bool SetDefaultPackages(const PACKAGES &table);
/// The packages dialog on a table, true when it was closed with OK (the table then holds the
/// edits). The price list has no widgets: the program hands the dialog (PackagesDialog,
/// orders/PackagesDlg.h) to what edits one, a test its own.
using PackagesEditor = std::function<bool(PACKAGES &table, QWidget *parent)>;

/// The editor on the defaults; on OK they are written back. Without an editor nothing is
/// edited.
void EditDefaultPackages(const PackagesEditor &editor, QWidget *parent);
/// Forgets the defaults so that the next GetDefaultPackages reads the registry again (tests).
void ResetDefaultPackagesForTests();
