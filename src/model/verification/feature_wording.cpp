#include "model/verification/feature_wording.hpp"

#include <cmath>

#include "core/text/format.hpp"

namespace pemtic::verification {
namespace {

// Beyond ten times the old size a percentage only looks precise.
constexpr double kCapRatio = 11;

std::string percentChange(const engine::AnswerFeatureColumn& column, double ratio) {
    const bool larger = ratio >= 1;
    if (ratio > kCapRatio) return core::concat(column.subject, " ×10+ ", column.more);
    const double percent = std::round(100 * (larger ? ratio - 1 : 1 - ratio));
    return core::strformat("%s %.0f %% %s", column.subject.c_str(), percent,
                           (larger ? column.more : column.less).c_str());
}

}  // namespace

std::string describeDifference(const engine::AnswerFeatureColumn& column, double reference, double current) {
    if (reference == current) return column.subject + " unchanged";
    switch (column.scale) {
        case engine::FeatureScale::LogSize:
            // Means of log(1 + x): their difference is the log of a ratio of typical sizes.
            return percentChange(column, std::exp(current - reference));
        case engine::FeatureScale::Mean:
            if (reference > 0 && current > 0) return percentChange(column, current / reference);
            if (reference > 0) return column.subject + " " + column.less + " (none now)";
            return column.subject + " " + column.more + " (none in training)";
        case engine::FeatureScale::Rate:
            if (reference > 0 && current <= 0) return column.subject + " gone";
            if (reference <= 0) return column.subject + " new (none in training)";
            if (current >= reference)
                return core::strformat("%s %.1fx as often", column.subject.c_str(), current / reference);
            return core::strformat("%s %.0f %% less often", column.subject.c_str(),
                                   std::round(100 * (1 - current / reference)));
    }
    return column.subject;
}

}  // namespace pemtic::verification
