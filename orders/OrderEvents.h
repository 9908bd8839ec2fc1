#pragma once
// Events of the job's orders, payments and price list, raised on the job document by
// its order operations; the screens only listen to them.

#include "common/Events.h"

#include <QString>

#include <utility>

/// A subject's order was stored or removed.
class ItemOrderChangeEvent : public Event
{
public:
    explicit ItemOrderChangeEvent(QString item) : id(std::move(item)) {}
    QString id;
};

/// A subject's paid mark or payment comment changed.
class ItemPaymentChangeEvent : public Event
{
public:
    explicit ItemPaymentChangeEvent(QString item) : id(std::move(item)) {}
    QString id;
};

/// The job's assumed-paid default changed.
class PaymentAssumedChangeEvent : public Event
{
};

/// The job's price list was edited.
class PackagesChangeEvent : public Event
{
};
