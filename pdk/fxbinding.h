// The machinery behind the host-service wrappers: lazy lookup by name, argument and result
// narrowing, fallbacks and pre-steps. The wrappers themselves are expanded from fxservices.def.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "pdk/fxentryframes.h"
#include "pdk/fxrecordaccess.h"
#include "pdk/fxrecords.h"
#include "platform/fxplatform.h"

// Counters kept by the wrappers (see the pre-steps below).
extern std::int32_t LoadedTGFCounter;
extern std::int32_t FinaleEditDepth;
extern std::int32_t MassEditDepth;

// The module handle of the host executable ("FINALE.EXE", else "FINDEMO.EXE"), looked up once.
HMODULE GetFinaleHandle();

namespace fxbinding {

// One argument as a wrapper receives it: any integer (sign- or zero-extended by its own type)
// or any pointer, kept as a machine word until the wrapper narrows it.
class Arg {
public:
    template <class T, std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>, int> = 0>
    constexpr Arg(T value) : word_(static_cast<fxword>(value)) {}
    template <class T>
    Arg(T* pointer) : word_(reinterpret_cast<fxword>(pointer)) {}
    constexpr Arg(std::nullptr_t) : word_(0) {}
    constexpr fxword word() const { return word_; }

private:
    fxword word_;
};

enum class Width { A32, A16, A16U, A8U };
enum class Result { R16, R16U, R8U, RHOST };
enum class Missing { Required, Value, OneSpaceString };

// The spellings of the service table.
constexpr Width A32 = Width::A32, A16 = Width::A16, A16U = Width::A16U, A8U = Width::A8U;
constexpr Result R16 = Result::R16, R16U = Result::R16U, R8U = Result::R8U, RHOST = Result::RHOST;

// The lookup state of one service: found at the first call, never looked up again.
struct ServiceSlot {
    const char* name;
    FARPROC proc;
    bool lookedUp;
};

// Looks the service up in the host module and notes that it did.
FARPROC LookUp(ServiceSlot& slot);

// The host's address of the service, looked up on the first call only.
inline FARPROC Resolve(ServiceSlot& slot) { return slot.lookedUp ? slot.proc : LookUp(slot); }

// Forgets every lookup made so far, including the host module. For a host that replaces the
// running host in the same process (the in-process test hosts); the plug-in never calls it.
void ForgetHostLookups();

template <Width W>
constexpr fxword Narrow(fxword word) {
    switch (W) {
        case Width::A16:
            return static_cast<fxword>(static_cast<std::intptr_t>(static_cast<std::int16_t>(word)));
        case Width::A16U:
            return static_cast<std::uint16_t>(word);
        case Width::A8U:
            return static_cast<std::uint8_t>(word);
        default:
            return word;
    }
}

template <Result R>
using ResultType = std::conditional_t<R == Result::RHOST, fxword,
                                      std::conditional_t<R == Result::R16, std::int32_t, std::uint32_t>>;

template <Result R>
constexpr ResultType<R> NarrowResult(fxword word) {
    if constexpr (R == Result::R16)
        return static_cast<std::int16_t>(word);
    else if constexpr (R == Result::R16U)
        return static_cast<std::uint16_t>(word);
    else if constexpr (R == Result::R8U)
        return static_cast<std::uint8_t>(word);
    else
        return word;
}

extern const char OneSpaceString[];

// Pre-steps, run on the caller's words before the lookup, so that they also happen when the
// service is missing or fails.
struct NoPreStep {
    template <std::size_t N>
    static void Before(fxword (&)[N]) {}
};
template <std::int32_t* Counter, int Change>
struct Count {
    template <std::size_t N>
    static void Before(fxword (&)[N]) {
        *Counter += Change;
    }
};
using CountLoadedTGF = Count<&LoadedTGFCounter, 1>;
using UncountLoadedTGF = Count<&LoadedTGFCounter, -1>;
using CountMassEdit = Count<&MassEditDepth, 1>;
using UncountMassEdit = Count<&MassEditDepth, -1>;
using CountFinaleEdit = Count<&FinaleEditDepth, 1>;
// The frame is the first argument.
struct CleanFrame {
    template <std::size_t N>
    static void Before(fxword (&words)[N]) {
        CleanTGF(reinterpret_cast<EXTGF2005a*>(words[0]));
    }
};
// Tag first, size fourth, version last; only the version word changes.
struct FitVersion {
    template <std::size_t N>
    static void Before(fxword (&words)[N]) {
        const std::uint32_t tag = static_cast<std::uint32_t>(words[0]);
        std::uint32_t version = static_cast<std::uint32_t>(words[N - 1]);
        HandleEnigmaVersion(tag, static_cast<std::int32_t>(words[3]), version);
        words[N - 1] = version;
    }
};

template <ServiceSlot& Slot, Result R, Missing M, std::intptr_t FallbackValue, class PreStep, Width... W>
struct Wrapper {
    template <Width>
    struct ArgFor {
        using type = Arg;
    };
    template <std::size_t>
    struct WordAt {
        using type = fxword;
    };
    using Answer = ResultType<R>;

    // What the wrapper answers when the host lacks the service. A service without a fallback
    // is never called through a missing address: it answers a neutral failure, 0 or null.
    static Answer Fallback() {
        if constexpr (M == Missing::OneSpaceString)
            return reinterpret_cast<fxword>(OneSpaceString);
        else if constexpr (M == Missing::Value)
            return static_cast<Answer>(FallbackValue);
        else
            return 0;
    }

    static bool HostHasService() { return Resolve(Slot) != nullptr; }

    // The wrapper proper: pre-step, lookup, call with narrowed arguments, narrowed result.
    static Answer Call(typename ArgFor<W>::type... args) {
        fxword words[] = {args.word()...};
        PreStep::Before(words);
        return CallHost(words);
    }

    // The host call alone, for the wrappers written by hand.
    static Answer CallHost(const fxword* words) { return CallProc(Resolve(Slot), words); }

    // The host call through an address the caller has already resolved, so that a wrapper
    // written by hand looks its service up once per call.
    static Answer CallProc(FARPROC proc, const fxword* words) {
        return CallProc(proc, words, std::make_index_sequence<sizeof...(W)>{});
    }

    template <std::size_t... I>
    static Answer CallProc(FARPROC proc, const fxword* words, std::index_sequence<I...>) {
        if (!proc) return Fallback();
        using HostProc = fxword(FXCALL*)(typename WordAt<I>::type...);
        // Through the generic code pointer, which any function pointer converts to and from.
        auto hostProc = reinterpret_cast<HostProc>(reinterpret_cast<void (*)()>(proc));
        return NarrowResult<R>(hostProc(Narrow<W>(words[I])...));
    }
};

}  // namespace fxbinding
