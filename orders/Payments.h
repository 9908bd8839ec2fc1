#pragma once
// Whether each subject's order is paid, and a payment comment per subject. The job has one
// default (assumed paid or unpaid) and keeps marks only for subjects that differ from the
// default at the time they were marked.

#include "common/ObjectID.h"

#include <QString>

#include <map>

namespace jvq {
class Archive;
}

class PAYMENTS
{
public:
    using MARKS = std::map<QString, bool, ObjectIDLess>;
    using COMMENTS = std::map<QString, QString, ObjectIDLess>;

    /// Assumed paid on, no marks, no comments.
    PAYMENTS() = default;

    void SetAssumedPaid(bool paid) { m_assumedPaid = paid; }
    bool IsAssumedPaid() const { return m_assumedPaid; }
    /// Stores a mark when paid differs from the default, else removes the subject's mark.
    void SetPaid(const QString &id, bool paid);
    bool IsPaid(const QString &id) const;
    /// An empty text removes the comment.
    void SetComment(const QString &id, const QString &text);
    QString GetComment(const QString &id) const;
    void RemoveComment(const QString &id) { m_comments.erase(id); }
    /// No marks, no comments, assumed paid off.
    void RemoveAll();

    const MARKS &Marks() const { return m_marks; }
    const COMMENTS &Comments() const { return m_comments; }
    /// A mark as read from a file, whatever the default is.
    void StoreMark(const QString &id, bool paid) { m_marks[id] = paid; }

    friend bool operator==(const PAYMENTS &a, const PAYMENTS &b)
    {
        return a.m_assumedPaid == b.m_assumedPaid && a.m_marks == b.m_marks && a.m_comments == b.m_comments;
    }

private:
    bool m_assumedPaid = true;
    MARKS m_marks;
    COMMENTS m_comments;
};

void WritePayments(jvq::Archive &ar, const PAYMENTS &payments);
/// BadSchema ("Payments", 130; ids "ObjectID", 74); EndOfFile on a short read or a count
/// the bytes left cannot hold.
void ReadPayments(jvq::Archive &ar, PAYMENTS &payments);
