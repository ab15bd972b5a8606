#pragma once
// A quote as the quote-entry screen reads and writes it, whole: the quote, its items, labour,
// halls and the data of a client not registered yet (docs/server.md, "Entering a quote").

#include "Quote.h"
#include "ServerObjects.h"

// The five packets of a quote; with an empty number, a new quote's defaults for the caller.
QVariant ReadEntry(TCall& call, const TQuoteKey& key);

// The packets a save brings.
struct TEntry {
    TDataPacket quote, items, labour, halls, newClient;
};

// Creates the quote (an empty number) or changes the pending quote read at `version`, whole;
// answers its key and new version. Every field is checked first: the first fault is an
// ERefusal that names the line and the field. The journal's note names what changed.
QVariant SaveEntry(TCall& call, TQuoteKey key, int version, const TEntry& entry);

// A copy of the quote as the next sequence of its number, pending.
QVariant NewSequence(TCall& call, const TQuoteKey& key);

// A pending or approved quote cancelled with its reason, its hall bookings released.
QVariant CancelEntry(TCall& call, const TQuoteKey& key, const QString& reason, int version);
