// One chart's unit of work on a backend: its transaction, and the first failure noted while it
// runs where nothing could throw (a table ending), which fails the chart at its next table or at
// its commit. The transaction type rolls back when it goes uncommitted.
#pragma once

#include "store/StoreError.h"

#include <optional>
#include <utility>

namespace qorvel {

template <class ChartTransaction>
class ChartWork {
public:
    bool Begun() const { return transaction_.has_value(); }

    // Begins the chart's transaction; one still open is rolled back first.
    template <class... Arguments>
    void Begin(Arguments&&... arguments) {
        End();
        transaction_.emplace(std::forward<Arguments>(arguments)...);
    }

    // Only the first failure is kept.
    void NoteFailure(const StoreError& failure) {
        if (!noted_) noted_ = failure;
    }

    // Throws the noted failure, if any, and forgets it.
    void ThrowNotedFailure() {
        if (!noted_) return;
        const StoreError failure = *noted_;
        noted_.reset();
        throw failure;
    }

    // Commits the chart's transaction; false when none is begun. Throws the noted failure, or
    // the commit's, with the transaction still open: the caller ends it.
    bool Commit() {
        if (!transaction_) return false;
        if (noted_) throw StoreError(*noted_);
        transaction_->Commit();
        transaction_.reset();
        return true;
    }

    // Rolls the transaction back when one is open and forgets a noted failure; true when one was
    // open.
    bool End() {
        noted_.reset();
        if (!transaction_) return false;
        transaction_.reset();
        return true;
    }

private:
    std::optional<ChartTransaction> transaction_;
    std::optional<StoreError> noted_;
};

}  // namespace qorvel
