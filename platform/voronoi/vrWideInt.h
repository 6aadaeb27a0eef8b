#pragma once
// The wide integers of the builder's exact circle events: the same numbers as
// Boost's extended_int<64>, in 64-bit limbs.
//
// Where a circle event's floating-point estimate is unsure, Boost's predicates
// compute it again from exact integer products of the site coordinates (up to a
// few hundred bits), and turn those into floating point through a number with
// an extended exponent. Its extended_int<64> multiplies 32-bit chunks with a
// loop that visits every pair of chunks, which made those products most of the
// time of the remaining exact events. vrWideInt holds the same values (sign and
// magnitude, up to 2048 bits) in 64-bit limbs, multiplied with 128-bit
// products, and hands them over exactly as extended_int does: p() reads the top
// three 32-bit chunks of the magnitude in the same order with the same
// roundings, so every event, and so every diagram, comes out bit for bit as
// with Boost's own type (tested against it).
//
// Like extended_int, a product beyond the capacity is cut off at it; no event
// of 32-bit input comes near (Boost sizes its type for the same bound).
//
// vrWideTraits are Boost's coordinate traits for 32-bit input with vrWideInt in
// place of extended_int<64>.
#include <boost/polygon/detail/voronoi_ctypes.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace vr_detail {

__extension__ typedef unsigned __int128 vrUInt128;

class vrWideInt {
public:
    static constexpr int kLimbs = 32;  // 2048 bits, extended_int<64>'s capacity

    vrWideInt() = default;
    vrWideInt(int v) { Set(static_cast<long long>(v)); }
    vrWideInt(long v) { Set(static_cast<long long>(v)); }
    vrWideInt(long long v) { Set(v); }
    vrWideInt(const vrWideInt& o) : count_(o.count_) { std::memcpy(limbs_, o.limbs_, o.Size() * sizeof(std::uint64_t)); }
    vrWideInt& operator=(const vrWideInt& o) {
        count_ = o.count_;
        std::memcpy(limbs_, o.limbs_, o.Size() * sizeof(std::uint64_t));
        return *this;
    }

    bool IsNeg() const { return count_ < 0; }
    bool IsPos() const { return count_ > 0; }
    bool IsZero() const { return count_ == 0; }

    vrWideInt operator-() const {
        vrWideInt r = *this;
        r.count_ = -r.count_;
        return r;
    }
    friend vrWideInt operator+(const vrWideInt& a, const vrWideInt& b) {
        vrWideInt r;
        r.Add(a, b, false);
        return r;
    }
    friend vrWideInt operator-(const vrWideInt& a, const vrWideInt& b) {
        vrWideInt r;
        r.Add(a, b, true);
        return r;
    }
    friend vrWideInt operator*(const vrWideInt& a, const vrWideInt& b) {
        vrWideInt r;
        r.Mul(a, b);
        return r;
    }

    // As extended_int::p(): the magnitude's top three 32-bit chunks as a double
    // (the same roundings in the same order) and the binary exponent of the
    // lowest of them; the sign on the double.
    std::pair<double, int> p() const {
        std::pair<double, int> r(0.0, 0);
        const int n = Size();
        if (n == 0) return r;
        const int sz = 2 * n - ((limbs_[n - 1] >> 32) == 0 ? 1 : 0);
        auto chunk = [this](int i) { return static_cast<double>(static_cast<std::uint32_t>(limbs_[i >> 1] >> (32 * (i & 1)))); };
        if (sz == 1) {
            r.first = chunk(0);
        } else if (sz == 2) {
            r.first = chunk(1) * 4294967296.0 + chunk(0);
        } else {
            for (int i = 1; i <= 3; ++i) {
                r.first *= 4294967296.0;
                r.first += chunk(sz - i);
            }
            r.second = (sz - 3) << 5;
        }
        if (count_ < 0) r.first = -r.first;
        return r;
    }
    double d() const;

private:
    int Size() const { return count_ < 0 ? -count_ : count_; }

    void Set(long long v) {
        if (v == 0) {
            count_ = 0;
            return;
        }
        // The magnitude of the most negative value too.
        limbs_[0] = v < 0 ? 0ull - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        count_ = v < 0 ? -1 : 1;
    }

    // Compares magnitudes: -1, 0, +1.
    static int CompareMag(const vrWideInt& a, const vrWideInt& b) {
        const int na = a.Size(), nb = b.Size();
        if (na != nb) return na < nb ? -1 : 1;
        for (int i = na - 1; i >= 0; --i)
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

    // this = a + b, or a - b with `subtract`. this may not be a or b.
    void Add(const vrWideInt& a, const vrWideInt& b, bool subtract) {
        const bool negA = a.count_ < 0;
        const bool negB = (b.count_ < 0) != subtract;
        if (b.count_ == 0) {
            *this = a;
            return;
        }
        if (a.count_ == 0) {
            *this = b;
            if (subtract) count_ = -count_;
            return;
        }
        if (negA == negB) {
            AddMag(a, b);
            if (negA) count_ = -count_;
            return;
        }
        const int c = CompareMag(a, b);
        if (c == 0) {
            count_ = 0;
        } else if (c > 0) {
            SubMag(a, b);
            if (negA) count_ = -count_;
        } else {
            SubMag(b, a);
            if (negB) count_ = -count_;
        }
    }

    void AddMag(const vrWideInt& a, const vrWideInt& b) {
        const vrWideInt& l = a.Size() >= b.Size() ? a : b;
        const vrWideInt& s = a.Size() >= b.Size() ? b : a;
        const int nl = l.Size(), ns = s.Size();
        vrUInt128 carry = 0;
        for (int i = 0; i < nl; ++i) {
            carry += l.limbs_[i];
            if (i < ns) carry += s.limbs_[i];
            limbs_[i] = static_cast<std::uint64_t>(carry);
            carry >>= 64;
        }
        count_ = nl;
        if (carry && count_ < kLimbs) limbs_[count_++] = static_cast<std::uint64_t>(carry);
    }

    // |a| - |b| for |a| > |b|.
    void SubMag(const vrWideInt& a, const vrWideInt& b) {
        const int na = a.Size(), nb = b.Size();
        std::uint64_t borrow = 0;
        for (int i = 0; i < na; ++i) {
            const std::uint64_t x = a.limbs_[i], y = i < nb ? b.limbs_[i] : 0;
            const std::uint64_t d = x - y - borrow;
            borrow = (x < y || (x == y && borrow)) ? 1 : 0;
            limbs_[i] = d;
        }
        int n = na;
        while (n > 0 && limbs_[n - 1] == 0) --n;
        count_ = n;
    }

    void Mul(const vrWideInt& a, const vrWideInt& b) {
        const int na = a.Size(), nb = b.Size();
        if (na == 0 || nb == 0) {
            count_ = 0;
            return;
        }
        const bool negative = (a.count_ < 0) != (b.count_ < 0);
        if (na == 1 && nb == 1) {
            // The commonest product (of coordinate differences and their products).
            const vrUInt128 v = static_cast<vrUInt128>(a.limbs_[0]) * b.limbs_[0];
            limbs_[0] = static_cast<std::uint64_t>(v);
            limbs_[1] = static_cast<std::uint64_t>(v >> 64);
            const int size = limbs_[1] ? 2 : 1;
            count_ = negative ? -size : size;
            return;
        }
        if (na + nb <= kLimbs) {
            // Within the capacity (every product of the events): no cut-off to
            // watch, and the first row is written instead of added to zeros.
            const std::uint64_t x0 = a.limbs_[0];
            vrUInt128 carry = 0;
            for (int j = 0; j < nb; ++j) {
                carry += static_cast<vrUInt128>(x0) * b.limbs_[j];
                limbs_[j] = static_cast<std::uint64_t>(carry);
                carry >>= 64;
            }
            limbs_[nb] = static_cast<std::uint64_t>(carry);
            for (int i = 1; i < na; ++i) {
                const std::uint64_t x = a.limbs_[i];
                carry = 0;
                for (int j = 0; j < nb; ++j) {
                    carry += static_cast<vrUInt128>(x) * b.limbs_[j] + limbs_[i + j];
                    limbs_[i + j] = static_cast<std::uint64_t>(carry);
                    carry >>= 64;
                }
                limbs_[i + nb] = static_cast<std::uint64_t>(carry);
            }
            int size = na + nb;
            while (size > 0 && limbs_[size - 1] == 0) --size;
            count_ = negative ? -size : size;
            return;
        }
        const int n = kLimbs;
        for (int i = 0; i < n; ++i) limbs_[i] = 0;
        for (int i = 0; i < na; ++i) {
            vrUInt128 carry = 0;
            const std::uint64_t x = a.limbs_[i];
            for (int j = 0; j < nb && i + j < n; ++j) {
                carry += static_cast<vrUInt128>(x) * b.limbs_[j] + limbs_[i + j];
                limbs_[i + j] = static_cast<std::uint64_t>(carry);
                carry >>= 64;
            }
            if (i + nb < n) limbs_[i + nb] = static_cast<std::uint64_t>(carry);
        }
        int size = n;
        while (size > 0 && limbs_[size - 1] == 0) --size;
        count_ = negative ? -size : size;
    }

    std::uint64_t limbs_[kLimbs];
    int count_ = 0;  // limbs in use, negative for a negative value
};

// std::frexp and std::ldexp on the bits of a normal double (the library for
// zeros, subnormals, infinities and results out of the normal range): the same
// values without the calls.
inline double vrFrexp(double v, int& e) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if ((bits << 1) == 0) {  // either zero
        e = 0;
        return v;
    }
    if (biased == 0 || biased == 0x7ff) return std::frexp(v, &e);
    e = biased - 1022;
    bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (std::uint64_t{1022} << 52);
    std::memcpy(&v, &bits, sizeof bits);
    return v;
}

inline double vrLdexp(double v, int n) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7ff);
    if (biased == 0 || biased == 0x7ff || n <= -0x7ff || n >= 0x7ff) return std::ldexp(v, n);
    const int to = biased + n;
    if (to <= 0 || to >= 0x7ff) return std::ldexp(v, n);
    bits = (bits & ~(std::uint64_t{0x7ff} << 52)) | (static_cast<std::uint64_t>(to) << 52);
    std::memcpy(&v, &bits, sizeof bits);
    return v;
}

// Boost's extended_exponent_fpt<double> (voronoi_ctypes.hpp), a mantissa in
// [0.5, 1) and an exponent: the same operations in the same order, with
// vrFrexp and vrLdexp for the library's (which the exact events call hundreds
// of thousands of times a page).
class vrExtFpt {
public:
    static constexpr int kMaxSignificantExpDif = 54;  // as Boost's traits for double

    explicit vrExtFpt(double val) { val_ = vrFrexp(val, exp_); }
    vrExtFpt(double val, int exp) {
        val_ = vrFrexp(val, exp_);
        exp_ += exp;
    }

    bool is_pos() const { return val_ > 0; }
    bool is_neg() const { return val_ < 0; }
    bool is_zero() const { return val_ == 0; }

    vrExtFpt operator-() const { return vrExtFpt(-val_, exp_); }

    vrExtFpt operator+(const vrExtFpt& that) const {
        if (val_ == 0.0 || that.exp_ > exp_ + kMaxSignificantExpDif) return that;
        if (that.val_ == 0.0 || exp_ > that.exp_ + kMaxSignificantExpDif) return *this;
        if (exp_ >= that.exp_) return vrExtFpt(vrLdexp(val_, exp_ - that.exp_) + that.val_, that.exp_);
        return vrExtFpt(vrLdexp(that.val_, that.exp_ - exp_) + val_, exp_);
    }
    vrExtFpt operator-(const vrExtFpt& that) const {
        if (val_ == 0.0 || that.exp_ > exp_ + kMaxSignificantExpDif) return vrExtFpt(-that.val_, that.exp_);
        if (that.val_ == 0.0 || exp_ > that.exp_ + kMaxSignificantExpDif) return *this;
        if (exp_ >= that.exp_) return vrExtFpt(vrLdexp(val_, exp_ - that.exp_) - that.val_, that.exp_);
        return vrExtFpt(vrLdexp(-that.val_, that.exp_ - exp_) + val_, exp_);
    }
    vrExtFpt operator*(const vrExtFpt& that) const { return vrExtFpt(val_ * that.val_, exp_ + that.exp_); }
    vrExtFpt operator/(const vrExtFpt& that) const { return vrExtFpt(val_ / that.val_, exp_ - that.exp_); }
    vrExtFpt& operator+=(const vrExtFpt& that) { return *this = *this + that; }
    vrExtFpt& operator-=(const vrExtFpt& that) { return *this = *this - that; }
    vrExtFpt& operator*=(const vrExtFpt& that) { return *this = *this * that; }
    vrExtFpt& operator/=(const vrExtFpt& that) { return *this = *this / that; }

    vrExtFpt sqrt() const {
        double val = val_;
        int exp = exp_;
        if (exp & 1) {
            val *= 2.0;
            --exp;
        }
        return vrExtFpt(std::sqrt(val), exp >> 1);
    }

    double d() const { return vrLdexp(val_, exp_); }

private:
    double val_;
    int exp_;
};

inline vrExtFpt get_sqrt(const vrExtFpt& v) { return v.sqrt(); }
inline bool is_pos(const vrExtFpt& v) { return v.is_pos(); }
inline bool is_neg(const vrExtFpt& v) { return v.is_neg(); }
inline bool is_zero(const vrExtFpt& v) { return v.is_zero(); }

inline double vrWideInt::d() const {
    const std::pair<double, int> v = p();
    return vrLdexp(v.first, v.second);
}

inline bool is_pos(const vrWideInt& v) { return v.IsPos(); }
inline bool is_neg(const vrWideInt& v) { return v.IsNeg(); }
inline bool is_zero(const vrWideInt& v) { return v.IsZero(); }

// Boost's converters, with vrWideInt beside extended_int.
struct vrWideToFpt {
    template <typename T>
    double operator()(const T& v) const {
        return static_cast<double>(v);
    }
    double operator()(const vrWideInt& v) const { return v.d(); }
    double operator()(const vrExtFpt& v) const { return v.d(); }
};

struct vrWideToEfpt {
    vrExtFpt operator()(const vrWideInt& v) const {
        const std::pair<double, int> p = v.p();
        return vrExtFpt(p.first, p.second);
    }
};

struct vrWideTraits {
    typedef std::int32_t int_type;
    typedef boost::polygon::detail::int64 int_x2_type;
    typedef boost::polygon::detail::uint64 uint_x2_type;
    typedef vrWideInt big_int_type;
    typedef double fpt_type;
    typedef vrExtFpt efpt_type;
    typedef boost::polygon::detail::ulp_comparison<fpt_type> ulp_cmp_type;
    typedef vrWideToFpt to_fpt_converter_type;
    typedef vrWideToEfpt to_efpt_converter_type;
};

}  // namespace vr_detail
