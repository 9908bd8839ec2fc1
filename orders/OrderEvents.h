#pragma once
// Events of the job's orders, payments and price list, raised on the job document.

#include "common/Events.h"

#include <QString>

/// A subject's order was stored or removed.
class ItemOrderChangeEvent : public Event
{
public:
    explicit ItemOrderChangeEvent(const QString &id) : item(id) {}
    QString item;
};

/// A subject's paid mark or payment comment changed.
class ItemPaymentChangeEvent : public Event
{
public:
    explicit ItemPaymentChangeEvent(const QString &id) : item(id) {}
    QString item;
};

/// The job's assumed-paid default changed.
class PaymentAssumedChangeEvent : public Event
{
};

/// The job's price list was edited.
class PackagesChangeEvent : public Event
{
};
