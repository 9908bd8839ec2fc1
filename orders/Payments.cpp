/*
 * Keeps the paid state and the payment comment of each id and moves both to and from an archive.
 * SetPaid and SetComment store only what deviates: a state other than the default, a text that is
 * not empty. Lookups that find no entry fall back to the default or to an empty string.
 * WritePayments and ReadPayments must keep one field order: version, default, marks, comments.
 */
#include "orders/Payments.h"

#include "common/Archive.h"
#include "document/RecordChecks.h"

namespace {

constexpr const char *kPaymentsSource = "Payments";
constexpr int kLinePaymentsVersion = 130;

} // namespace

void PAYMENTS::SetPaid(const QString &id, bool paid)
{
    if (paid != m_assumedPaid)
        m_marks[id] = paid;
    else
        m_marks.erase(id);
}

bool PAYMENTS::IsPaid(const QString &id) const
{
    const auto found = m_marks.find(id);
    return found == m_marks.end() ? m_assumedPaid : found->second;
}

void PAYMENTS::SetComment(const QString &id, const QString &text)
{
    if (text.isEmpty())
        m_comments.erase(id);
    else
        m_comments[id] = text;
}

QString PAYMENTS::GetComment(const QString &id) const
{
    const auto found = m_comments.find(id);
    return found == m_comments.end() ? QString() : found->second;
}

void PAYMENTS::RemoveAll()
{
    m_marks.clear();
    m_comments.clear();
    m_assumedPaid = false;
}

void WritePayments(jvq::Archive &ar, const PAYMENTS &payments)
{
    jvq::WriteVersion(ar, 0x0100);
    ar.WriteByte(payments.IsAssumedPaid() ? 1 : 0);
    ar.WriteInt32(std::int32_t(payments.Marks().size()));
    for (const auto &[id, paid] : payments.Marks()) {
        WriteObjectID(ar, id);
        ar.WriteByte(paid ? 1 : 0);
    }
    ar.WriteInt32(std::int32_t(payments.Comments().size()));
    for (const auto &[id, text] : payments.Comments()) {
        WriteObjectID(ar, id);
        jvq::WriteArchiveString(ar, text);
    }
}

void ReadPayments(jvq::Archive &ar, PAYMENTS &payments)
{
    payments.RemoveAll();
    jvq::ReadVersion(ar, {1}, kPaymentsSource, kLinePaymentsVersion);
    payments.SetAssumedPaid(ar.ReadByte() != 0);
    const std::int32_t marks = ar.ReadInt32();
    // A mark takes at least an id and one byte, so a count too large for the bytes left is refused
    // before the loop starts.
    records::CheckCountFits(ar, marks, records::MinIdBytes + 1);
    for (std::int32_t i = 0; i < marks; ++i) {
        const QString id = ReadObjectID(ar);
        // SetPaid would drop a mark equal to the default. Such marks exist: mark an id paid while
        // the default is unpaid, then switch the default to paid.
        payments.StoreMark(id, ar.ReadByte() != 0);
    }
    const std::int32_t comments = ar.ReadInt32();
    records::CheckCountFits(ar, comments, records::MinIdBytes + 1);
    for (std::int32_t i = 0; i < comments; ++i) {
        const QString id = ReadObjectID(ar);
        payments.SetComment(id, jvq::ReadCString(ar));
    }
}
