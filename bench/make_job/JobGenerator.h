#pragma once
// Fills an open job with folders and subjects through the document's own operations, as a
// user or an import would: a tree of folders (a tenth of them at the top, the rest spread
// below them), subjects at home and filed in the folders below the top, each with a last
// name, first name and id, some with a label in their folder. The same counts always give
// the same names.
#include "document/Document.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace jobgen {

inline const CDetailsFields::FIELD *FieldWithRole(const CDetailsFields &fields, std::int32_t role)
{
    return fields.HasSpecial(role) ? &fields.GetBySpecial(role) : nullptr;
}

/// Makes sure the job has subject fields for a last name, first name and unique id; returns
/// their ids in that order.
inline std::vector<QString> EnsureSubjectFields(CTheDocument &doc)
{
    const std::int32_t roles[] = {DetailRoleLastName, DetailRoleFirstName, DetailRoleUniqueId};
    const char *names[] = {"Lastname", "Firstname", "ID"};
    std::vector<QString> ids;
    for (int i = 0; i < 3; ++i) {
        if (const CDetailsFields::FIELD *f = FieldWithRole(doc.GetItemFields(), roles[i])) {
            ids.push_back(f->id);
            continue;
        }
        CDetailsFields::FIELD field;
        field.id = NewObjectIDText();
        field.name = QString::fromLatin1(names[i]);
        for (int n = 2; doc.GetItemFields().HasName(field.name); ++n)
            field.name = QString::fromLatin1(names[i]) + QString::number(n);
        field.special = roles[i];
        doc.ItemFields().Add(field);
        ids.push_back(field.id);
    }
    return ids;
}

/// Adds folders and subjects to the open job in doc.
inline void FillJob(CTheDocument &doc, int subjects, int folders)
{
    static const char *lastNames[] = {"Smith", "Nguyen", "Garcia", "O'Neil", "Van Dyke", "McDonald",
                                      "Kowalski", "Okafor", "Lindqvist", "Haddad", "Tanaka", "Moreau"};
    static const char *firstNames[] = {"Anna", "Ben", "Chloe", "Dev", "Emma", "Finn",
                                       "Grace", "Hugo", "Isla", "Jack", "Kiri", "Liam"};
    const std::vector<QString> fields = EnsureSubjectFields(doc);

    std::vector<QString> folderIds;
    const int top = folders > 0 ? std::max(1, folders / 10) : 0;
    for (int i = 0; i < folders; ++i) {
        const QString parent = i < top ? QString() : folderIds[std::size_t(i % top)];
        CDetailsValues values;
        folderIds.push_back(doc.AddFolder(parent, QStringLiteral("Class %1").arg(i + 1), values));
    }
    // Subjects live in the folders below the top level (in the top ones when there are no others).
    const std::size_t firstHome = folders > top ? std::size_t(top) : 0;
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int i = 0; i < subjects; ++i) {
        CDetailsValues values;
        values.SetValue(fields[0], Variant(QString::fromLatin1(lastNames[next() % 12])));
        values.SetValue(fields[1], Variant(QString::fromLatin1(firstNames[next() % 12])));
        values.SetValue(fields[2], Variant(QStringLiteral("S%1").arg(i + 1, 6, 10, QLatin1Char('0'))));
        QString home;
        if (!folderIds.empty())
            home = folderIds[firstHome + std::size_t(i) % (folderIds.size() - firstHome)];
        const QString item = doc.AddItem(home, QStringLiteral("L%1").arg(i + 1), values);
        if (!home.isEmpty() && i % 7 == 0)
            doc.SetItemRelationship(item, home, QStringLiteral("Helper"));
        if (!home.isEmpty() && top > 0 && i % 5 == 0)
            doc.AddItemToFolder(item, folderIds[std::size_t(i) % std::size_t(top)]);
    }
}

} // namespace jobgen
