#pragma once
// The job's orders: the subjects' orders (subject id -> order), the job's own price list and
// the payment marks, with the notes' place in the job file. One object per job document,
// made by the document from the part this library registers and reached through the job:
// JobOrders::Of(doc).
//
// It reads and writes "@Orders", "@Packages", "@Payments" and "@Notes" as the job file's
// parts (RegisterOrdersJobParts); the job's close and New reset it through those parts.
// Each change raises its event (orders/OrderEvents.h) and then marks the job modified.
// The libraries below the orders (tokens, subject order, job merge) reach the same state
// through the job's orders service (IJobOrders, IJobOrderEdits), which this part installs
// when it is made.
//
// UI thread only, as the document.

#include "document/JobParts.h"
#include "orders/Order.h"
#include "orders/Packages.h"
#include "orders/Payments.h"

#include <QString>

#include <cstdint>
#include <functional>

class CTheDocument;
class COleCurrency;
class Event;
class QWidget;

class JobOrders : public JobPartObject
{
public:
    /// Made by the job (CTheDocument::Part); installs the job's orders service.
    explicit JobOrders(CTheDocument &doc);
    ~JobOrders() override;
    JobOrders(const JobOrders &) = delete;
    JobOrders &operator=(const JobOrders &) = delete;

    /// The job's orders; throws std::logic_error when the orders part is not registered.
    static JobOrders &Of(CTheDocument &doc);
    static const JobOrders &Of(const CTheDocument &doc);

    // ---- Notes: the text lives in the job (CTheDocument::Notes); its part of the file here.
    /// "No&tes ...": the notes dialog, editable; OK stores its text (changed or not).
    void OnNotes();
    void LoadNotes();
    /// Writes "@Notes" only when the notes changed since the job was read or saved.
    void SaveNotes();
    void ClearNotes();

    // ---- Orders
    void LoadOrders();
    void SaveOrders();
    void ClearOrders();
    const ORDERS &GetOrders() const { return m_orders; }
    /// Parses the code into a new order for the subject; false (nothing stored, no event)
    /// when it is rejected or cannot be stored.
    bool SetOrderText(const QString &id, const QString &code);
    /// Parses the code onto a copy of the subject's order; false as for SetOrderText.
    bool AppendOrderText(const QString &id, const QString &code);
    /// Stores the order as it is (no parse, no rules); false as for SetOrderText.
    bool SetOrder(const QString &id, const ORDER &order);
    /// Removes the order (if any) and announces the subject in either case.
    void RemoveOrder(const QString &id);
    bool HasOrder(const QString &id) const;
    ORDER GetOrder(const QString &id) const;
    QString FormatOrder(const QString &id) const;
    QString GetOrderText(const QString &id) const;
    QString DescribeOrder(const QString &id) const;
    COleCurrency GetOrderTotal(const QString &id) const;
    std::int32_t GetOrderCompositeCopies(const QString &id) const;
    std::int32_t GetOrderGroupCopies(const QString &id) const;

    // ---- Price list
    void LoadPackages();
    void SavePackages();
    void ClearPackages();
    PACKAGES &GetPackages() { return m_packages; }
    const PACKAGES &GetPackages() const { return m_packages; }
    /// The packages dialog on the job's price list; on OK PackagesChangeEvent, modified.
    /// Without an editor nothing changes.
    void EditPackages(const PackagesEditor &editor, QWidget *parent);

    // ---- Payments
    void LoadPayments();
    void SavePayments();
    void ClearPayments();
    const PAYMENTS &GetPayments() const { return m_payments; }
    void SetPaymentAssumed(bool paid);
    bool IsPaymentAssumed() const;
    void SetPaid(const QString &id, bool paid);
    bool IsPaid(const QString &id) const;
    void SetPaymentComment(const QString &id, const QString &text);
    QString GetPaymentComment(const QString &id) const;

private:
    // Announces the change, then marks the job modified.
    void FireAndMark(Event &event);
    // The same for an order already stored: the job is marked modified whatever happens.
    void AnnounceStored(Event &event);

    CTheDocument &m_doc;
    ORDERS m_orders;
    PACKAGES m_packages;
    PAYMENTS m_payments;
};

/// The orders' parts of the job file ("@Notes", "@Orders", "@Packages", "@Payments" in their
/// places of the part table) and the JobOrders part itself. Linking the orders registers
/// them; the shell calls this too so that the registration does not depend on what the
/// linker keeps.
void RegisterOrdersJobParts();

/// Runs before every order is stored by SetOrderText and AppendOrderText; a throw stands
/// for a store that fails (out of memory). Tests only; empty to remove.
void SetOrderStoreFaultForTests(std::function<void()> fault);
