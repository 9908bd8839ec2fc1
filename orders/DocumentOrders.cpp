// The job document's orders, price list, payments and notes: their members, their parts of
// the job file ("@Notes", "@Orders", "@Packages", "@Payments") and the orders service the
// tokens, the subject order and the job merge reach them through.
#include "document/Document.h"

#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "document/JobMerge.h"
#include "document/JobServices.h"
#include "orders/DocumentOrders.h"
#include "orders/Order.h"
#include "orders/OrderEvents.h"
#include "orders/Packages.h"
#include "orders/Payments.h"

namespace {

// Notes are a single stream directly under the root; orders, packages and payments are each a
// storage holding one "@Table" stream. These names are part of the saved format: under a changed
// name the loads would find nothing and treat the element as absent, without an error.
const QString kNotesStream = QStringLiteral("@Notes");
const QString kOrdersStorage = QStringLiteral("@Orders");
const QString kPackagesStorage = QStringLiteral("@Packages");
const QString kPaymentsStorage = QStringLiteral("@Payments");
const QString kTableStream = QStringLiteral("@Table");

constexpr std::uint32_t kTableBlock = 4096;

// The document's own version word before each record, checked on reading.
struct TablePart
{
    const char *source;
    int line;
};
// The source and line of a part go to ReadVersion when that part is loaded; the saves do not use
// them.
constexpr TablePart kNotesPart{"DocumentNotes", 35};
constexpr TablePart kOrdersPart{"DocumentOrders", 38};
constexpr TablePart kPackagesPart{"DocumentPackages", 68};
constexpr TablePart kPaymentsPart{"DocumentPayments", 37};

// The orders seen by the tokens, the subject order and the job merge.
class DocumentOrdersService : public IJobOrders, public IJobOrderEdits
{
public:
    // Keeps only a reference to the document, so a call through the service and a call on the
    // document work on the same tables. The document must outlive any use of the service.
    explicit DocumentOrdersService(CTheDocument &doc) : m_doc(doc) {}

    bool HasOrder(const QString &item) override { return m_doc.HasOrder(item); }
    QString FormatOrder(const QString &item) override { return m_doc.FormatOrder(item); }
    QString GetOrderText(const QString &item) override { return m_doc.GetOrderText(item); }
    QString DescribeOrder(const QString &item) override { return m_doc.DescribeOrder(item); }
    COleCurrency GetOrderTotal(const QString &item) override { return m_doc.GetOrderTotal(item); }
    bool IsPaid(const QString &item) override { return m_doc.IsPaid(item); }
    QString GetPaymentComment(const QString &item) override { return m_doc.GetPaymentComment(item); }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &item, std::int32_t kind) override
    {
        if (!m_doc.HasOrder(item))
            return {};
        return m_doc.GetOrders().GetOrder(item).GetCopiesByCodeInOrder(kind);
    }
    std::int32_t CountCopies(const QString &item, std::int32_t kind) override
    {
        return m_doc.GetOrders().GetOrder(item).CountCopies(kind);
    }

    bool SetOrderText(const QString &item, const QString &text) override { return m_doc.SetOrderText(item, text); }
    bool AppendOrderText(const QString &item, const QString &text) override
    {
        return m_doc.AppendOrderText(item, text);
    }
    void SetPaid(const QString &item, bool paid) override { m_doc.SetPaid(item, paid); }
    void SetPaymentComment(const QString &item, const QString &text) override
    {
        m_doc.SetPaymentComment(item, text);
    }
    // The record is what WriteOrder produces for one order, and SetOrderRecord takes it back
    // through ReadOrder. An item without an order gives an empty array, and WriteOrder is not
    // called for it.
    QByteArray GetOrderRecord(const QString &item) override
    {
        if (!m_doc.HasOrder(item))
            return {};
        jvq::TArchiveMemory ar;
        WriteOrder(ar, m_doc.GetOrders().GetOrder(item));
        return ar.ToByteArray();
    }
    // The record is read into a separate ORDER before the document is touched, so one that cannot
    // be read returns false and leaves the stored order alone. Replacing and appending both end in
    // SetOrder.
    bool SetOrderRecord(const QString &item, const QByteArray &record, bool append) override
    {
        ORDER incoming;
        try {
            jvq::TArchiveMemory ar(record);
            ReadOrder(ar, incoming);
        } catch (const std::exception &) {
            return false;
        }
        if (!append)
            return m_doc.SetOrder(item, incoming);
        // Adds to a copy of the stored order. With three incoming entries Add runs three times but
        // SetOrder once, so listeners get one event, for the finished order.
        ORDER order = m_doc.GetOrders().GetOrder(item);
        for (const ORDER::ENTRY &entry : incoming.Entries())
            order.Add(entry);
        return m_doc.SetOrder(item, order);
    }

private:
    CTheDocument &m_doc;
};

// These steps capture nothing and get the document as an argument, so one registration serves
// whichever document is being read, written or cleared.
JobPartOps NotesPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.LoadNotes(); };
    ops.write = [](CTheDocument &doc) { doc.SaveNotes(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearNotes(); };
    return ops;
}

JobPartOps OrdersPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.LoadOrders(); };
    ops.write = [](CTheDocument &doc) { doc.SaveOrders(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearOrders(); };
    return ops;
}

// ClearPackages leaves the price list empty, so a new job gets its defaults from the extra newJob
// step; a job read from disk can get them in LoadPackages.
JobPartOps PackagesPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.LoadPackages(); };
    ops.write = [](CTheDocument &doc) { doc.SavePackages(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearPackages(); };
    // A new job starts from the program's default price list.
    ops.newJob = [](CTheDocument &doc, const QString &) { doc.GetPackages() = GetDefaultPackages(); };
    return ops;
}

JobPartOps PaymentsPartOps()
{
    JobPartOps ops;
    ops.read = [](CTheDocument &doc) { doc.LoadPayments(); };
    ops.write = [](CTheDocument &doc) { doc.SavePayments(); };
    ops.clear = [](CTheDocument &doc) { doc.ClearPayments(); };
    return ops;
}

// Every program that links the orders takes part in reading and writing their members.
const bool kOrdersPartsRegistered = (RegisterOrdersJobParts(), true);

} // namespace

// The state behind the document's order members, made on first use by OrdersPart. Payments go
// through RemoveAll at once, so they start in the same state as after ClearPayments.
struct CTheDocument::OrdersData
{
    ORDERS orders;
    PACKAGES packages;
    PAYMENTS payments;
    OrdersData() { payments.RemoveAll(); }
};

// Runs during static initialisation, through kOrdersPartsRegistered, and again when called
// directly, so RegisterJobPart gets the same steps for a part more than once.
void RegisterOrdersJobParts()
{
    (void)kOrdersPartsRegistered;
    RegisterJobPart(JobPart::Notes, NotesPartOps());
    RegisterJobPart(JobPart::Orders, OrdersPartOps());
    RegisterJobPart(JobPart::Packages, PackagesPartOps());
    RegisterJobPart(JobPart::Payments, PaymentsPartOps());
}

// The first call makes the data and installs the orders service; later ones just return the data.
// m_ordersData is set before SetOrdersService, so a call back into this method from there finds it
// and does not start a second set. Other members must come through here, because the pointer is
// null until then.
CTheDocument::OrdersData &CTheDocument::OrdersPart()
{
    if (!m_ordersData) {
        m_ordersData = std::make_shared<OrdersData>();
        SetOrdersService(std::make_shared<DocumentOrdersService>(*this));
    }
    return *m_ordersData;
}

// Even a const getter may be the first to need the data, so this casts const away and lets the
// other overload create it.
const CTheDocument::OrdersData &CTheDocument::OrdersPart() const
{
    return const_cast<CTheDocument *>(this)->OrdersPart();
}

// ---------------------------------------------------------------------------------------
// Notes

void CTheDocument::OnNotes()
{
    // The window works on a copy; the document's notes change only through SetNotes, once
    // ShowNotes has returned true.
    QString text = m_notes;
    if (m_app && m_app->ShowNotes(text, true))
        SetNotes(text);
}

// Clearing first means a job without the stream ends with empty, unchanged notes instead of those
// held before. The text read is assigned directly, so loading does not set the changed flag.
void CTheDocument::LoadNotes()
{
    m_notes.clear();
    m_notesChanged = false;
    if (!StreamExists(RootStorage(), kNotesStream))
        return;
    jvq::TArchiveMemory ar(jvq::ReadWholeStream(OpenStream(RootStorage(), kNotesStream, false)));
    jvq::ReadVersion(ar, {1}, kNotesPart.source, kNotesPart.line);
    m_notes = jvq::ReadCString(ar);
}

// The changed flag is dropped last, so an exception while writing leaves it set and the next save
// tries again. The version word goes before the text because LoadNotes reads them in that order.
void CTheDocument::SaveNotes()
{
    // Every new file copies the whole job first, so unchanged notes are already there.
    if (!m_notesChanged)
        return;
    jvq::TArchiveMemory ar(kTableBlock);
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, m_notes);
    jvq::WriteWholeStream(OpenStream(RootStorage(), kNotesStream, true), ar);
    m_notesChanged = false;
}

void CTheDocument::ClearNotes()
{
    m_notes.clear();
    m_notesChanged = false;
}

// ---------------------------------------------------------------------------------------
// Reading and writing the three tables

namespace {

// Tells whether the storage exists, not whether a table was read: a storage without "@Table"
// returns true and read is not called. Callers therefore empty their table beforehand. The version
// word is consumed here, so read starts at the table's own data.
template <class Read>
bool ReadTable(CTheDocument &doc, const QString &storageName, const TablePart &part, Read &&read)
{
    if (!StorageExists(doc.RootStorage(), storageName))
        return false;
    const IStoragePtr storage = doc.OpenStorage(doc.RootStorage(), storageName, false);
    if (StreamExists(storage, kTableStream)) {
        jvq::TArchiveMemory ar(jvq::ReadWholeStream(doc.OpenStream(storage, kTableStream, false)));
        jvq::ReadVersion(ar, {1}, part.source, part.line);
        read(ar);
    }
    return true;
}

// The record is built in memory and the stream opened only after write has returned, so an
// exception from write leaves the stream untouched.
template <class Write>
void WriteTable(CTheDocument &doc, const QString &storageName, Write &&write)
{
    const IStoragePtr storage = doc.OpenStorage(doc.RootStorage(), storageName, true);
    jvq::TArchiveMemory ar(kTableBlock);
    jvq::WriteVersion(ar, 0x0100);
    write(ar);
    jvq::WriteWholeStream(doc.OpenStream(storage, kTableStream, true), ar);
}

} // namespace

void CTheDocument::LoadOrders()
{
    ORDERS &orders = OrdersPart().orders;
    orders.RemoveAll();
    ReadTable(*this, kOrdersStorage, kOrdersPart, [&](jvq::Archive &ar) { ReadOrders(ar, orders); });
}

// There is no changed flag to ask, so the table is written on each call, even when empty. Skipping
// an empty one would leave the copied file's old table in place and bring removed orders back.
void CTheDocument::SaveOrders()
{
    WriteTable(*this, kOrdersStorage, [&](jvq::Archive &ar) { WriteOrders(ar, OrdersPart().orders); });
}

void CTheDocument::ClearOrders()
{
    OrdersPart().orders.RemoveAll();
}

// The defaults depend on the storage, not on how many packages were read. A job with "@Packages"
// but an empty or absent table keeps an empty price list; one without the storage gets the
// defaults.
void CTheDocument::LoadPackages()
{
    PACKAGES &packages = OrdersPart().packages;
    packages.RemoveAll();
    // A job written before it had a price list takes the program's defaults.
    if (!ReadTable(*this, kPackagesStorage, kPackagesPart, [&](jvq::Archive &ar) { ReadPackages(ar, packages); }))
        packages = GetDefaultPackages();
}

void CTheDocument::SavePackages()
{
    WriteTable(*this, kPackagesStorage, [&](jvq::Archive &ar) { WritePackages(ar, OrdersPart().packages); });
}

void CTheDocument::ClearPackages()
{
    OrdersPart().packages.RemoveAll();
}

void CTheDocument::LoadPayments()
{
    PAYMENTS &payments = OrdersPart().payments;
    payments.RemoveAll();
    ReadTable(*this, kPaymentsStorage, kPaymentsPart, [&](jvq::Archive &ar) { ReadPayments(ar, payments); });
}

void CTheDocument::SavePayments()
{
    WriteTable(*this, kPaymentsStorage, [&](jvq::Archive &ar) { WritePayments(ar, OrdersPart().payments); });
}

void CTheDocument::ClearPayments()
{
    OrdersPart().payments.RemoveAll();
}

// ---------------------------------------------------------------------------------------
// Orders

const ORDERS &CTheDocument::GetOrders() const
{
    // This is the live table, so a holder of the reference sees later changes, including the
    // emptying by LoadOrders and ClearOrders.
    return OrdersPart().orders;
}

namespace {

// Stores the order and announces it; false, the table as it was and nothing announced,
// when the store fails.
std::function<void()> &StoreFault()
{
    static std::function<void()> fault;
    return fault;
}

// Turns any exception of the store into false. It fires no event; its callers do that after a true
// result. The test hook runs before SetOrder, so a throw from it comes before the table is
// touched.
bool StoreOrder(ORDERS &orders, const QString &id, const ORDER &order)
{
    try {
        // The hook is normally empty, and calling an empty std::function throws; without this
        // check the catch below would report every store as failed.
        if (StoreFault())
            StoreFault()();
        orders.SetOrder(id, order);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

// The hook is shared by all documents of the process and stays until it is replaced, so a test has
// to pass an empty function when it is done.
void SetOrderStoreFaultForTests(std::function<void()> fault)
{
    StoreFault() = std::move(fault);
}

// Parses into a fresh ORDER, so the text replaces what the item had. False means that the text did
// not parse or the store failed, and in both cases no event is fired.
bool CTheDocument::SetOrderText(const QString &id, const QString &code)
{
    ORDER order;
    if (!order.Parse(code))
        return false;
    if (!StoreOrder(OrdersPart().orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    // The order is already stored here, so an exception from a listener must not turn the result
    // into false. The document is marked directly, since FireAndMark may not have got that far.
    try {
        FireAndMark({&event});
    } catch (...) {
        m_modified = true;
    }
    return true;
}

// Differs from SetOrderText in parsing into a copy of the item's stored order instead of an empty
// one. Text that fails to parse costs only the copy.
bool CTheDocument::AppendOrderText(const QString &id, const QString &code)
{
    ORDER order = OrdersPart().orders.GetOrder(id);
    if (!order.Parse(code))
        return false;
    if (!StoreOrder(OrdersPart().orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    try {
        FireAndMark({&event});
    } catch (...) {
        m_modified = true;
    }
    return true;
}

bool CTheDocument::SetOrder(const QString &id, const ORDER &order)
{
    if (!StoreOrder(OrdersPart().orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    try {
        FireAndMark({&event});
    } catch (...) {
        m_modified = true;
    }
    return true;
}

// Removal and announcement share one try block, so no exception reaches the caller; one from
// either step still leaves the document marked as modified.
void CTheDocument::RemoveOrder(const QString &id)
{
    try {
        OrdersPart().orders.Remove(id);
        ItemOrderChangeEvent event(id);
        FireAndMark({&event});
    } catch (...) {
        m_modified = true;
    }
}

bool CTheDocument::HasOrder(const QString &id) const
{
    return OrdersPart().orders.Contains(id);
}

// An exception gives an empty order, which the caller cannot tell from a stored order without
// entries; HasOrder tells whether the item has one.
ORDER CTheDocument::GetOrder(const QString &id) const
{
    try {
        return OrdersPart().orders.GetOrder(id);
    } catch (...) {
        return ORDER();
    }
}

QString CTheDocument::FormatOrder(const QString &id) const
{
    try {
        return OrdersPart().orders.GetOrder(id).Format();
    } catch (...) {
        return QString();
    }
}

QString CTheDocument::GetOrderText(const QString &id) const
{
    try {
        return OrdersPart().orders.GetOrder(id).CodeText();
    } catch (...) {
        return QString();
    }
}

QString CTheDocument::DescribeOrder(const QString &id) const
{
    try {
        return OrdersPart().orders.GetOrder(id).Describe(OrdersPart().packages);
    } catch (...) {
        return QString();
    }
}

// Worked out from the current price list at each call, so the total of an untouched order can
// change after EditPackages. Zero is also the answer when the calculation throws.
COleCurrency CTheDocument::GetOrderTotal(const QString &id) const
{
    try {
        return OrdersPart().orders.GetOrder(id).Total(OrdersPart().packages);
    } catch (...) {
        return COleCurrency::FromRaw(0);
    }
}

// Unlike the text and total getters, the two copy counts catch nothing, so an exception reaches
// the caller.
std::int32_t CTheDocument::GetOrderCompositeCopies(const QString &id) const
{
    return OrdersPart().orders.GetOrder(id).CountCopies(OrderCompositeGroup);
}

std::int32_t CTheDocument::GetOrderGroupCopies(const QString &id) const
{
    return OrdersPart().orders.GetOrder(id).CountCopies(OrderTraditionalGroup);
}

// ---------------------------------------------------------------------------------------
// Price list and payments

PACKAGES &CTheDocument::GetPackages()
{
    // The reference is writable, and a change made through it neither fires PackagesChangeEvent
    // nor marks the document; EditPackages does both.
    return OrdersPart().packages;
}

void CTheDocument::EditPackages(QWidget *parent)
{
    if (!OrdersPart().packages.EditDialog(parent))
        return;
    PackagesChangeEvent event;
    FireAndMark({&event});
}

const PAYMENTS &CTheDocument::GetPayments() const
{
    return OrdersPart().payments;
}

// The value is set before the event is fired, so a listener that asks IsPaymentAssumed gets the
// new one. The other payment setters keep the same order.
void CTheDocument::SetPaymentAssumed(bool paid)
{
    OrdersPart().payments.SetAssumedPaid(paid);
    PaymentAssumedChangeEvent event;
    FireAndMark({&event});
}

bool CTheDocument::IsPaymentAssumed() const
{
    return OrdersPart().payments.IsAssumedPaid();
}

// The old value is not compared, so setting the same flag again still fires the event and marks
// the document.
void CTheDocument::SetPaid(const QString &id, bool paid)
{
    OrdersPart().payments.SetPaid(id, paid);
    ItemPaymentChangeEvent event(id);
    FireAndMark({&event});
}

bool CTheDocument::IsPaid(const QString &id) const
{
    return OrdersPart().payments.IsPaid(id);
}

// Fires the same event type as SetPaid, carrying only the item, so a listener has to read both the
// flag and the comment to learn what changed.
void CTheDocument::SetPaymentComment(const QString &id, const QString &text)
{
    OrdersPart().payments.SetComment(id, text);
    ItemPaymentChangeEvent event(id);
    FireAndMark({&event});
}

QString CTheDocument::GetPaymentComment(const QString &id) const
{
    return OrdersPart().payments.GetComment(id);
}
