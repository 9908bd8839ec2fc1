// The job's orders part: its state and members, its parts of the job file ("@Notes",
// "@Orders", "@Packages", "@Payments") and the orders service the tokens, the subject order
// and the job merge reach it through.
#include "orders/JobOrders.h"

#include "document/Document.h"

#include "common/Archive.h"
#include "common/ArchiveStream.h"
#include "document/JobMerge.h"
#include "document/JobServices.h"
#include "orders/Order.h"
#include "orders/OrderEvents.h"
#include "orders/Packages.h"
#include "orders/Payments.h"

namespace {

// These constants must stay above kOrdersPartsRegistered. Its initialiser calls
// RegisterOrdersJobParts, which copies the storage and stream names into the part steps, and the
// statics of one source file are initialised in the order they are defined; defined lower down,
// they would be copied before they were constructed.
const QString kNotesStream = QStringLiteral("@Notes");
const QString kOrdersStorage = QStringLiteral("@Orders");
const QString kPackagesStorage = QStringLiteral("@Packages");
const QString kPaymentsStorage = QStringLiteral("@Payments");
const QString kTableStream = QStringLiteral("@Table");

constexpr std::uint32_t kTableBlock = 4096;

// The document's own version word before each record, checked on reading.
struct TablePart {
    const char *source;
    int line;
};
constexpr TablePart kNotesPart{"DocumentNotes", 35};
constexpr TablePart kOrdersPart{"DocumentOrders", 38};
constexpr TablePart kPackagesPart{"DocumentPackages", 68};
constexpr TablePart kPaymentsPart{"DocumentPayments", 37};

// The orders seen by the tokens, the subject order and the job merge.
class JobOrdersService : public IJobOrders, public IJobOrderEdits
{
public:
    // Holds a reference to the part and no data of its own, so it must not be used after the
    // JobOrders that installed it has gone.
    explicit JobOrdersService(JobOrders &orders) : m_orders(orders) {}

    bool HasOrder(const QString &item) override { return m_orders.HasOrder(item); }
    QString FormatOrder(const QString &item) override { return m_orders.FormatOrder(item); }
    QString GetOrderText(const QString &item) override { return m_orders.GetOrderText(item); }
    QString DescribeOrder(const QString &item) override { return m_orders.DescribeOrder(item); }
    COleCurrency GetOrderTotal(const QString &item) override { return m_orders.GetOrderTotal(item); }
    bool IsPaid(const QString &item) override { return m_orders.IsPaid(item); }
    QString GetPaymentComment(const QString &item) override { return m_orders.GetPaymentComment(item); }
    std::vector<std::pair<QString, std::int32_t>> GetCopiesByCode(const QString &item, std::int32_t kind) override
    {
        // An item without an order answers with an empty list before the order table is asked for
        // it.
        if (!m_orders.HasOrder(item))
            return {};
        return m_orders.GetOrders().GetOrder(item).GetCopiesByCodeInOrder(kind);
    }
    std::int32_t CountCopies(const QString &item, std::int32_t kind) override
    {
        return m_orders.GetOrders().GetOrder(item).CountCopies(kind);
    }

    bool SetOrderText(const QString &item, const QString &text) override { return m_orders.SetOrderText(item, text); }
    bool AppendOrderText(const QString &item, const QString &text) override
    {
        return m_orders.AppendOrderText(item, text);
    }
    void RemoveOrder(const QString &item) override { m_orders.RemoveOrder(item); }
    void SetPaid(const QString &item, bool paid) override { m_orders.SetPaid(item, paid); }
    void SetPaymentComment(const QString &item, const QString &text) override
    {
        m_orders.SetPaymentComment(item, text);
    }
    // Packs one order in the form that SetOrderRecord unpacks. No order gives zero bytes.
    QByteArray GetOrderRecord(const QString &item) override
    {
        if (!m_orders.HasOrder(item))
            return {};
        jvq::TArchiveMemory ar;
        WriteOrder(ar, m_orders.GetOrders().GetOrder(item));
        return ar.ToByteArray();
    }
    // Nothing in the job changes until the whole record has been read. A standard exception while
    // reading gives false; otherwise the result is that of SetOrder, so false can also mean that
    // the store failed.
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
            return m_orders.SetOrder(item, incoming);
        // The entries are added to a copy and stored in one go. Storing entry by entry would fire
        // an event for each and could leave half of them behind on a failure.
        ORDER order = m_orders.GetOrders().GetOrder(item);
        for (const ORDER::ENTRY &entry : incoming.Entries())
            order.Add(entry);
        return m_orders.SetOrder(item, order);
    }

private:
    JobOrders &m_orders;
};

// The read, write and clear steps of one of the part's elements, each a member of the job's part.
template <void (JobOrders::*Load)(), void (JobOrders::*Save)(), void (JobOrders::*Clear)()>
JobPartOps ElementOps()
{
    JobPartOps ops;
    // The member to call is a template argument, so the lambda captures nothing, and the job's
    // part is looked up through Of on each call. The steps therefore hold no document and fit any
    // that is passed.
    ops.read = [](CTheDocument &doc) { (JobOrders::Of(doc).*Load)(); };
    ops.write = [](CTheDocument &doc) { (JobOrders::Of(doc).*Save)(); };
    ops.clear = [](CTheDocument &doc) { (JobOrders::Of(doc).*Clear)(); };
    return ops;
}

// The same for a table, which every save writes with its "@Table" stream, also when it is empty:
// a job this program saved that lacks either is damaged (the document opens it read only).
template <void (JobOrders::*Load)(), void (JobOrders::*Save)(), void (JobOrders::*Clear)()>
JobPartOps TableOps(const QString &storage, const QString &storageText, const QString &tableText)
{
    JobPartOps ops = ElementOps<Load, Save, Clear>();
    // Storage and stream are listed separately, each with a text of its own, because either can be
    // the missing one: "@Orders" may be there without its "@Table".
    ops.alwaysWritten.push_back({storage, kTableStream, storageText, tableText});
    return ops;
}

// Adds the newJob step to the usual table steps. It assigns through GetPackages, so filling in the
// default list fires no PackagesChangeEvent from here.
JobPartOps PackagesPartOps()
{
    JobPartOps ops = TableOps<&JobOrders::LoadPackages, &JobOrders::SavePackages, &JobOrders::ClearPackages>(
        kPackagesStorage, QStringLiteral("the packages part (@Packages)"),
        QStringLiteral("the price list (@Packages/@Table)"));
    // A new job starts from the program's default price list.
    ops.newJob = [](CTheDocument &doc, const QString &) { JobOrders::Of(doc).GetPackages() = GetDefaultPackages(); };
    return ops;
}

// Every program that links the orders takes part in reading and writing their members.
const bool kOrdersPartsRegistered = (RegisterOrdersJobParts(), true);

} // namespace

// Called by the initialiser above and again by callers that must not depend on the linker keeping
// it, so the registrations below are repeated with equal contents.
void RegisterOrdersJobParts()
{
    (void)kOrdersPartsRegistered;
    RegisterJobPartObject<JobOrders>();
    // Notes use ElementOps, not TableOps: SaveNotes writes nothing while the notes are unchanged,
    // so a sound job may have no "@Notes" stream and must not count as damaged for it.
    RegisterJobPart(JobPart::Notes, ElementOps<&JobOrders::LoadNotes, &JobOrders::SaveNotes, &JobOrders::ClearNotes>());
    RegisterJobPart(JobPart::Orders,
                    TableOps<&JobOrders::LoadOrders, &JobOrders::SaveOrders, &JobOrders::ClearOrders>(
                        kOrdersStorage, QStringLiteral("the orders part (@Orders)"),
                        QStringLiteral("the orders table (@Orders/@Table)")));
    RegisterJobPart(JobPart::Packages, PackagesPartOps());
    RegisterJobPart(JobPart::Payments,
                    TableOps<&JobOrders::LoadPayments, &JobOrders::SavePayments, &JobOrders::ClearPayments>(
                        kPaymentsStorage, QStringLiteral("the payments part (@Payments)"),
                        QStringLiteral("the payments table (@Payments/@Table)")));
}

// Making the part is what gives the document its orders service. The payments are reset first, so
// the service never sees them in any state but the cleared one.
JobOrders::JobOrders(CTheDocument &doc) : m_doc(doc)
{
    m_payments.RemoveAll();
    m_doc.SetOrdersService(std::make_shared<JobOrdersService>(*this));
}

JobOrders::~JobOrders() = default;

JobOrders &JobOrders::Of(CTheDocument &doc)
{
    return doc.Part<JobOrders>();
}

const JobOrders &JobOrders::Of(const CTheDocument &doc)
{
    return doc.Part<JobOrders>();
}

// Listeners run before the job is marked, so an exception from one of them skips the mark and goes
// to the caller. Callers that cannot let that happen use AnnounceStored.
void JobOrders::FireAndMark(Event &event)
{
    m_doc.Fire(&event);
    m_doc.SetModified(true);
}

// For changes already in the order table. A listener's exception stops here and the mark it
// skipped is set after all, so the caller can still report that the order was stored.
void JobOrders::AnnounceStored(Event &event)
{
    try {
        FireAndMark(event);
    } catch (...) {
        m_doc.SetModified(true);
    }
}

// ---------------------------------------------------------------------------------------
// Notes

void JobOrders::OnNotes()
{
    // Editing happens on a local copy; if ShowNotes returns false the copy is dropped and the job
    // keeps its notes.
    QString text = m_doc.Notes();
    if (m_doc.App().ShowNotes(text, true))
        m_doc.SetNotes(text);
}

// The notes are emptied before the stream is looked for, so a job without one does not keep
// earlier text. Both calls pass false, because text that comes from the file is not a change to be
// saved.
void JobOrders::LoadNotes()
{
    m_doc.SetNotes(QString(), false);
    if (!StreamExists(m_doc.RootStorage(), kNotesStream))
        return;
    jvq::TArchiveMemory ar(jvq::ReadWholeStream(m_doc.OpenStream(m_doc.RootStorage(), kNotesStream, false)));
    jvq::ReadVersion(ar, {1}, kNotesPart.source, kNotesPart.line);
    m_doc.SetNotes(jvq::ReadCString(ar), false);
}

void JobOrders::SaveNotes()
{
    // Every new file copies the whole job first, so unchanged notes are already there.
    if (!m_doc.NotesChanged())
        return;
    // The copy fixes the text this save writes, for the comparison once the save is kept. If "A"
    // is written and the notes become "B" before then, the comparison fails, the changed mark
    // stays, and the next save writes "B".
    const QString notes = m_doc.Notes();
    jvq::TArchiveMemory ar(kTableBlock);
    jvq::WriteVersion(ar, 0x0100);
    jvq::WriteArchiveString(ar, notes);
    jvq::WriteWholeStream(m_doc.OpenStream(m_doc.RootStorage(), kNotesStream, true), ar);
    // Written, not yet kept: a Save as whose copy fails throws these bytes away, so the mark
    // goes only once the job's file holds them, and only when the notes are still these.
    CTheDocument &doc = m_doc;
    // The callback may run after this method has returned, so it holds its own copy of the text.
    m_doc.WhenSaveKept([&doc, notes] {
        if (doc.Notes() == notes)
            doc.SetNotes(notes, false);
    });
}

void JobOrders::ClearNotes()
{
    m_doc.SetNotes(QString(), false);
}

// ---------------------------------------------------------------------------------------
// Reading and writing the three tables

namespace {

// False means only that the storage is absent, the case LoadPackages answers with the defaults. A
// storage without the table stream gives true with nothing read, and the caller's table stays as
// it was on entry, which is why the loads empty it first.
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

// Writes the version word that ReadTable takes off before it hands the archive on. The stream is
// opened last, when the complete record is in memory.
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

void JobOrders::LoadOrders()
{
    m_orders.RemoveAll();
    ReadTable(m_doc, kOrdersStorage, kOrdersPart, [&](jvq::Archive &ar) { ReadOrders(ar, m_orders); });
}

// Writes without asking whether anything changed, and also when there are no orders. Both matter:
// TableOps lists this table as always written, so a save that left it out would make the job count
// as damaged.
void JobOrders::SaveOrders()
{
    WriteTable(m_doc, kOrdersStorage, [&](jvq::Archive &ar) { WriteOrders(ar, m_orders); });
}

void JobOrders::ClearOrders()
{
    m_orders.RemoveAll();
}

// Only a job without the "@Packages" storage gets the defaults. A price list that was saved empty
// has its storage, so it is read back empty and is not refilled.
void JobOrders::LoadPackages()
{
    m_packages.RemoveAll();
    // A job written before it had a price list takes the program's defaults.
    if (!ReadTable(m_doc, kPackagesStorage, kPackagesPart, [&](jvq::Archive &ar) { ReadPackages(ar, m_packages); }))
        m_packages = GetDefaultPackages();
}

void JobOrders::SavePackages()
{
    WriteTable(m_doc, kPackagesStorage, [&](jvq::Archive &ar) { WritePackages(ar, m_packages); });
}

void JobOrders::ClearPackages()
{
    m_packages.RemoveAll();
}

// The result of ReadTable is not needed: without a storage or a table the payments simply stay as
// RemoveAll left them.
void JobOrders::LoadPayments()
{
    m_payments.RemoveAll();
    ReadTable(m_doc, kPaymentsStorage, kPaymentsPart, [&](jvq::Archive &ar) { ReadPayments(ar, m_payments); });
}

void JobOrders::SavePayments()
{
    WriteTable(m_doc, kPaymentsStorage, [&](jvq::Archive &ar) { WritePayments(ar, m_payments); });
}

void JobOrders::ClearPayments()
{
    m_payments.RemoveAll();
}

// ---------------------------------------------------------------------------------------
// Orders

namespace {

// Stores the order and announces it; false, the table as it was and nothing announced,
// when the store fails.
std::function<void()> &StoreFault()
{
    // One hook for the whole process, made on first use and empty until a test sets it.
    static std::function<void()> fault;
    return fault;
}

// Storing and announcing are separate steps: this one only stores and answers true or false, and
// the caller announces after true. SetOrder here is the table's own method, not the member of
// JobOrders, which calls this function.
bool StoreOrder(ORDERS &orders, const QString &id, const ORDER &order)
{
    try {
        // An empty hook must be skipped, because calling it would throw and the catch would make
        // each store look failed.
        if (StoreFault())
            StoreFault()();
        orders.SetOrder(id, order);
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

void SetOrderStoreFaultForTests(std::function<void()> fault)
{
    StoreFault() = std::move(fault);
}

// Starts from an empty ORDER, so the item's former order is replaced as a whole. The text is
// parsed completely before the table is touched, and text that does not parse leaves the former
// order in place.
bool JobOrders::SetOrderText(const QString &id, const QString &code)
{
    ORDER order;
    if (!order.Parse(code))
        return false;
    if (!StoreOrder(m_orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    AnnounceStored(event);
    return true;
}

// Parses on top of a copy of the stored order, so the table never holds a partly parsed one. From
// the store onwards it runs as SetOrderText does.
bool JobOrders::AppendOrderText(const QString &id, const QString &code)
{
    ORDER order = m_orders.GetOrder(id);
    if (!order.Parse(code))
        return false;
    if (!StoreOrder(m_orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    AnnounceStored(event);
    return true;
}

// For an order that is already built, such as one from SetOrderRecord. True means stored, even
// when a listener threw.
bool JobOrders::SetOrder(const QString &id, const ORDER &order)
{
    if (!StoreOrder(m_orders, id, order))
        return false;
    ItemOrderChangeEvent event(id);
    AnnounceStored(event);
    return true;
}

// Does not ask whether the item had an order, so the event can also be fired for one without.
// Exceptions end here and leave the job marked as modified.
void JobOrders::RemoveOrder(const QString &id)
{
    try {
        m_orders.Remove(id);
        ItemOrderChangeEvent event(id);
        FireAndMark(event);
    } catch (...) {
        m_doc.SetModified(true);
    }
}

bool JobOrders::HasOrder(const QString &id) const
{
    return m_orders.Contains(id);
}

// Returns a copy, so changes to it reach the job only through SetOrder. An exception gives an
// empty order.
ORDER JobOrders::GetOrder(const QString &id) const
{
    try {
        return m_orders.GetOrder(id);
    } catch (...) {
        return ORDER();
    }
}

QString JobOrders::FormatOrder(const QString &id) const
{
    try {
        return m_orders.GetOrder(id).Format();
    } catch (...) {
        return QString();
    }
}

// This and the neighbouring text getters answer an exception with an empty string, so a caller
// that must know whether an order exists has to ask HasOrder.
QString JobOrders::GetOrderText(const QString &id) const
{
    try {
        return m_orders.GetOrder(id).CodeText();
    } catch (...) {
        return QString();
    }
}

QString JobOrders::DescribeOrder(const QString &id) const
{
    try {
        return m_orders.GetOrder(id).Describe(m_packages);
    } catch (...) {
        return QString();
    }
}

// Nothing is cached: the total follows the price list as it is now, and a changed list changes it
// without the order being touched. An exception gives zero.
COleCurrency JobOrders::GetOrderTotal(const QString &id) const
{
    try {
        return m_orders.GetOrder(id).Total(m_packages);
    } catch (...) {
        return COleCurrency::FromRaw(0);
    }
}

// Catches nothing, unlike GetOrderTotal, so an exception goes on to the caller; the same holds for
// GetOrderGroupCopies.
std::int32_t JobOrders::GetOrderCompositeCopies(const QString &id) const
{
    return m_orders.GetOrder(id).CountCopies(OrderCompositeGroup);
}

std::int32_t JobOrders::GetOrderGroupCopies(const QString &id) const
{
    return m_orders.GetOrder(id).CountCopies(OrderTraditionalGroup);
}

// ---------------------------------------------------------------------------------------
// Price list and payments

void JobOrders::EditPackages(const PackagesEditor &editor, QWidget *parent)
{
    // The editor works directly on the job's price list, and its result decides whether the change
    // is announced. With no editor, or one that returns false, no event is fired and the job is
    // not marked.
    if (!editor || !editor(m_packages, parent))
        return;
    PackagesChangeEvent event;
    FireAndMark(event);
}

// Sets the value before firing, so listeners read the new one. This and the other payment setters
// use FireAndMark directly, so a listener's exception reaches the caller with the value already
// set.
void JobOrders::SetPaymentAssumed(bool paid)
{
    m_payments.SetAssumedPaid(paid);
    PaymentAssumedChangeEvent event;
    FireAndMark(event);
}

bool JobOrders::IsPaymentAssumed() const
{
    return m_payments.IsAssumedPaid();
}

// Fires and marks even if the item already had this flag, since the old value is not looked at.
void JobOrders::SetPaid(const QString &id, bool paid)
{
    m_payments.SetPaid(id, paid);
    ItemPaymentChangeEvent event(id);
    FireAndMark(event);
}

bool JobOrders::IsPaid(const QString &id) const
{
    return m_payments.IsPaid(id);
}

// Listeners get the same event as for SetPaid, with just the item in it, and have to read flag and
// comment again.
void JobOrders::SetPaymentComment(const QString &id, const QString &text)
{
    m_payments.SetComment(id, text);
    ItemPaymentChangeEvent event(id);
    FireAndMark(event);
}

QString JobOrders::GetPaymentComment(const QString &id) const
{
    return m_payments.GetComment(id);
}
