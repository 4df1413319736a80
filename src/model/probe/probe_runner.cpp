#include "model/probe/probe_runner.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/base/log.hpp"
#include "core/base/time.hpp"
#include "core/text/format.hpp"
#include "model/probe/kept_answers.hpp"

namespace pemtic::probe {

using interactions::AIInteraction;
namespace log = core::log;

int clampWorkers(int requested) { return std::clamp(requested, kMinProbeWorkers, kMaxProbeWorkers); }

std::chrono::nanoseconds retryBackoff(std::chrono::nanoseconds base, int attempt) { return base * (1LL << attempt); }

namespace {

struct Job {
    std::size_t idx = 0;
    std::string prompt;
};

// Everything the workers and the signal watcher share, under one mutex.
struct RunState {
    std::mutex mu;
    std::vector<AIInteraction> results;
    std::vector<bool> done;
    int completed = 0;
    int failures = 0;
    ProbeProgressFn onProgress;
    std::optional<core::Error> firstError;
    bool interrupted = false;
    std::optional<CheckpointWriter> checkpoint;
    CheckpointMark mark;  // of every line this run appends
    std::deque<Job> queue;
    // Without a checkpoint: the file keeping the answers, made at the first one.
    bool keeping = false;
    std::string keepModel, keepDir;
    std::optional<CheckpointWriter> kept;
    int keptAnswers = 0;
    ProbeTolerance tolerance;
    std::vector<Unanswered> unanswered;
    int tenthsTold = 0;  // of the run, in info records

    // Under the lock: one info record each time another tenth of the prompts
    // is done (the answers themselves are debug records).
    void tellTenth() {
        const int total = static_cast<int>(results.size());
        const int done = completed + static_cast<int>(unanswered.size());
        if (total == 0 || done * 10 / total <= tenthsTold) return;
        tenthsTold = done * 10 / total;
        log::info("probe progress", {{"completed", completed},
                                     {"total", total},
                                     {"percent", done * 100 / total},
                                     {"unanswered", static_cast<int>(unanswered.size())},
                                     {"failed_attempts", failures}});
    }

    // Under the lock.
    void tellProgress() const {
        if (onProgress)
            onProgress({completed + static_cast<int>(unanswered.size()), static_cast<int>(results.size()), failures});
    }

    void recordFailedAttempt() {
        std::lock_guard lock(mu);
        ++failures;
        tellProgress();
    }

    void recordError(core::Error err) {
        std::lock_guard lock(mu);
        if (!firstError) firstError = std::move(err);
    }

    // The next job, or nothing when the queue is drained or the run is ending.
    std::optional<Job> nextJob() {
        std::lock_guard lock(mu);
        if (firstError || interrupted || queue.empty()) return std::nullopt;
        Job job = std::move(queue.front());
        queue.pop_front();
        return job;
    }

    // The file the answers go to, if any; mu held.
    CheckpointWriter* answerFile() {
        if (checkpoint || !keeping) return checkpoint ? &*checkpoint : nullptr;
        if (!kept) {
            keeping = false;  // one attempt only
            auto created = createKeptAnswersFile(keepDir, keepModel, core::Time::now());
            if (!created) {
                log::warn("answers file create failed, this run's answers are not kept", {{"error", created.error()}});
                return nullptr;
            }
            kept.emplace(std::move(*created));
            keeping = true;
        }
        return &*kept;
    }

    void store(std::size_t idx, AIInteraction rec) {
        std::lock_guard lock(mu);
        const int total = static_cast<int>(results.size());
        ++completed;
        log::debug("probe answer", {{"prompt", static_cast<int>(idx) + 1},
                                    {"completed", completed},
                                    {"total", total},
                                    {"latency_ms", rec.LatencyMs}});
        if (CheckpointWriter* file = answerFile()) {
            // A record that cannot be encoded is simply not checkpointed.
            if (auto line = encodeCheckpointLine(rec, mark)) {
                if (auto st = file->appendLine(*line); !st)
                    log::warn("checkpoint write failed", {{"error", st.error()}});
                else if (!checkpoint)
                    ++keptAnswers;
            }
        }
        results[idx] = std::move(rec);
        done[idx] = true;
        tellProgress();
        tellTenth();
    }

    // A prompt given up without an answer; false once there are more such
    // prompts than the tolerance allows, which ends the run.
    bool storeNoAnswer(const Job& job, providers::NoAnswer why, std::chrono::steady_clock::duration took);
};

std::string promptLabel(const Job& job) { return core::strformat("prompt %d", static_cast<int>(job.idx) + 1); }

// More prompts without an answer than allowed: how many, the commonest
// reason and what to change about it.
core::Error tooManyUnanswered(const std::vector<Unanswered>& unanswered, int total, int maxFailedPercent) {
    std::map<std::string, std::pair<int, std::size_t>> byReason;  // count, first position in unanswered
    for (std::size_t i = 0; i < unanswered.size(); ++i) {
        auto [it, fresh] = byReason.try_emplace(unanswered[i].why.reason, 0, i);
        ++it->second.first;
    }
    const auto commonest = std::ranges::max_element(byReason, [](const auto& a, const auto& b) {
        return a.second.first < b.second.first ||
               (a.second.first == b.second.first && a.second.second > b.second.second);
    });
    const providers::NoAnswer& why = unanswered[commonest->second.second].why;
    std::string message = core::strformat(
        "%d of %d prompts got no answer, more than -probe.max-failed %d%% allows; commonest reason: %s (%d)",
        static_cast<int>(unanswered.size()), total, maxFailedPercent, why.reason.c_str(), commonest->second.first);
    if (!why.advice.empty()) {
        message += ": ";
        message += why.advice;
    }
    return core::Error(std::move(message));
}

bool RunState::storeNoAnswer(const Job& job, providers::NoAnswer why, std::chrono::steady_clock::duration took) {
    std::lock_guard lock(mu);
    const int total = static_cast<int>(results.size());
    if (why.advice.empty())
        log::warn("probe prompt got no answer", {{"prompt", static_cast<int>(job.idx) + 1}, {"reason", why.reason}});
    else
        log::warn("probe prompt got no answer",
                  {{"prompt", static_cast<int>(job.idx) + 1}, {"reason", why.reason}, {"advice", why.advice}});
    if (CheckpointWriter* file = answerFile()) {
        AIInteraction rec;
        rec.Prompt = job.prompt;
        rec.Timestamp = core::Time::now();
        rec.Metadata = nlohmann::json{{"source", "api_probe"}};
        rec.LatencyMs = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        if (auto line = encodeCheckpointLine(rec, mark, why.reason)) {
            if (auto st = file->appendLine(*line); !st) log::warn("checkpoint write failed", {{"error", st.error()}});
        }
    }
    unanswered.push_back(Unanswered{job.idx, std::move(why)});
    tellProgress();
    tellTenth();
    const auto allowed = static_cast<long long>(tolerance.maxFailedPercent) * total;
    if (static_cast<long long>(unanswered.size()) * 100 <= allowed) return true;
    if (!firstError) firstError = tooManyUnanswered(unanswered, total, tolerance.maxFailedPercent);
    return false;
}

AIInteraction makeRecord(const Job& job, std::string response, std::chrono::steady_clock::duration took) {
    AIInteraction rec;
    rec.Prompt = job.prompt;
    rec.Response = std::move(response);
    rec.Timestamp = core::Time::now();
    rec.Metadata = nlohmann::json{{"source", "api_probe"}};
    rec.LatencyMs = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    return rec;
}

// The pause before the next attempt: the one the provider asked for, else the
// growing one. None when the provider asks for more than the run has left.
std::optional<std::chrono::nanoseconds> retryPause(const core::Context& ctx, const ProbePacing& pacing, int attempt,
                                                   const std::optional<std::chrono::nanoseconds>& asked) {
    if (!asked) return retryBackoff(pacing.retryBase, attempt);
    if (const auto left = ctx.remaining(); left && *asked > *left) return std::nullopt;
    return std::min(*asked, pacing.retryMaxWait);
}

// Whether a prompt whose reply held no answer is asked again; longer is set
// when the next request gets the larger output budget.
bool askAgain(const providers::NoAnswer& why, const ProbeTolerance& tolerance, bool& retriedLonger, bool& retriedEmpty,
              bool& longer) {
    if (why.longerMayHelp && tolerance.lengthRetryTokens > 0 && !retriedLonger) {
        retriedLonger = longer = true;
        return true;
    }
    // An empty reply may be a passing fault of the provider; a refusal or a
    // block comes back the same and costs the same.
    if (why.reason == "empty" && !retriedEmpty) {
        retriedEmpty = true;
        return true;
    }
    return false;
}

void runWorker(const core::Context& ctx, const providers::AIClient& client, const ProbePacing& pacing,
               RunState& state) {
    const ProbeTolerance tolerance = state.tolerance;
    while (auto job = state.nextJob()) {
        std::optional<AIInteraction> rec;
        std::optional<core::Error> lastError;
        std::optional<providers::NoAnswer> unanswered;
        std::chrono::steady_clock::duration unansweredTook{};
        bool retriedLonger = false, retriedEmpty = false, longer = false;
        for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            auto reply = longer ? client.AskWithTokens(ctx, job->prompt, tolerance.lengthRetryTokens)
                                : client.Ask(ctx, job->prompt);
            const auto took = std::chrono::steady_clock::now() - start;
            // Whatever the client made of the reply, white space is no answer.
            if (reply.answer && providers::isBlankAnswer(*reply.answer))
                reply = providers::noAnswerAttempt({"empty", "", false});
            if (reply.answer) {
                rec = makeRecord(*job, std::move(*reply.answer), took);
                break;
            }
            lastError = reply.answer.error();
            state.recordFailedAttempt();
            if (reply.noAnswer) {
                longer = false;
                if (attempt + 1 < kProbeAttempts &&
                    askAgain(*reply.noAnswer, tolerance, retriedLonger, retriedEmpty, longer)) {
                    log::warn(
                        "probe retry",
                        {{"prompt", static_cast<int>(job->idx) + 1}, {"attempt", attempt + 1}, {"error", *lastError}});
                    continue;
                }
                unanswered = std::move(*reply.noAnswer);
                unansweredTook = took;
                break;
            }
            if (reply.permanent) {
                state.recordError(core::wrap(promptLabel(*job), std::move(*lastError)));
                return;
            }
            if (attempt + 1 == kProbeAttempts) break;
            const auto pause = retryPause(ctx, pacing, attempt, reply.retryAfter);
            if (!pause) {
                const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(
                    ctx.remaining().value_or(core::Context::Clock::duration::zero()));
                state.recordError(core::wrap(promptLabel(*job) + ": the provider asks to wait " +
                                                 core::formatDuration(*reply.retryAfter) +
                                                 ", longer than the run has left (" + core::formatDuration(left) + ")",
                                             std::move(*lastError)));
                return;
            }
            const int position = static_cast<int>(job->idx) + 1;
            if (reply.retryAfter) {
                log::warn("probe retry", {{"prompt", position},
                                          {"attempt", attempt + 1},
                                          {"error", *lastError},
                                          {"backoff", *pause},
                                          {"retry_after", *reply.retryAfter}});
            } else {
                log::warn("probe retry",
                          {{"prompt", position}, {"attempt", attempt + 1}, {"error", *lastError}, {"backoff", *pause}});
            }
            if (auto st = ctx.sleep(*pause); !st) {
                state.recordError(st.error());
                return;
            }
        }
        if (unanswered) {
            if (!state.storeNoAnswer(*job, std::move(*unanswered), unansweredTook)) return;
        } else if (!rec) {
            state.recordError(core::wrap(promptLabel(*job) + " (after retries)", std::move(*lastError)));
            return;
        } else {
            state.store(job->idx, std::move(*rec));
        }
        if (auto st = ctx.sleep(pacing.spacing); !st) {
            state.recordError(st.error());
            return;
        }
    }
}

// A run that failed leaves its answers file behind and says how to use it;
// one that succeeded hands it over, or removes it. mu held.
void keepOrDropAnswers(RunState& state, bool failed, bool handOver, ProbeOutcome& outcome) {
    if (!state.kept) return;
    std::string path = state.kept->path();
    state.kept.reset();
    if (handOver && !failed) {
        // Not through a KeptAnswers here: dropping one logs the file as kept.
        outcome.keptAnswers = std::move(path);
        outcome.keptCount = state.keptAnswers;
        return;
    }
    KeptAnswers kept(std::move(path), state.keptAnswers);
    if (failed)
        kept.keep();
    else
        kept.discard();
}

}  // namespace

std::string unansweredSummary(const std::vector<Unanswered>& unanswered) {
    std::vector<std::pair<std::string, int>> counts;  // in order of first appearance
    for (const Unanswered& u : unanswered) {
        auto it = std::ranges::find(counts, u.why.reason, &std::pair<std::string, int>::first);
        if (it == counts.end())
            counts.emplace_back(u.why.reason, 1);
        else
            ++it->second;
    }
    std::ranges::stable_sort(counts, std::greater<>(), &std::pair<std::string, int>::second);
    std::string out;
    for (const auto& [reason, count] : counts) {
        if (!out.empty()) out += ", ";
        out += reason + " " + std::to_string(count);
    }
    return out;
}

ProbeOutcome probeProvider(const core::Context& ctx, const providers::AIClient& client,
                           const std::vector<std::string>& prompts, int workers, const CheckpointScope& checkpoint,
                           const ProbePacing& pacing, const ProbeProgressFn& onProgress,
                           const ProbeTolerance& tolerance) {
    const std::string& checkpointPath = checkpoint.path;
    const int workerCount = clampWorkers(workers);
    const int total = static_cast<int>(prompts.size());

    RunState state;
    {
        RestoredSlots restored = restoreCheckpoint(checkpoint, prompts);
        state.results = std::move(restored.results);
        state.done = std::move(restored.done);
        state.completed = restored.restored;
        state.mark = std::move(restored.mark);
    }
    if (total > 0) state.tenthsTold = state.completed * 10 / total;  // restored answers are not news
    for (std::size_t i = 0; i < prompts.size(); ++i)
        if (!state.done[i]) state.queue.push_back(Job{i, prompts[i]});
    state.onProgress = onProgress;
    state.tolerance = tolerance;
    state.tellProgress();
    state.keepModel = checkpoint.model;
    state.keepDir = checkpoint.keepDir;

    if (!checkpointPath.empty()) {
        if (auto writer = CheckpointWriter::open(checkpointPath, checkpoint.followSymlinks))
            state.checkpoint.emplace(std::move(*writer));
        else
            log::warn("checkpoint file open failed, keeping the answers in a file of their own",
                      {{"error", writer.error()}});
    }
    // Without a checkpoint to write to, the answers are kept all the same.
    state.keeping = !state.checkpoint;

    {
        std::vector<std::jthread> pool;
        const std::size_t needed = std::min(static_cast<std::size_t>(workerCount), state.queue.size());
        pool.reserve(needed);
        for (std::size_t i = 0; i < needed; ++i) {
            try {
                // The workers' records carry the fields of the run that started them.
                pool.emplace_back([&, fields = log::threadFields()] {
                    const log::ScopedFields scope(fields);
                    runWorker(ctx, client, pacing, state);
                });
            } catch (const std::system_error& e) {
                // Fewer workers only slow the run down; none at all ends it.
                if (pool.empty()) state.recordError(core::Error(std::string("start probe worker: ") + e.what()));
                break;
            }
        }
    }  // joins the workers

    ProbeOutcome outcome;
    {
        std::lock_guard lock(state.mu);
        // The run's context was cancelled (an interrupt): what was answered
        // is kept, whatever the requests it cut short said.
        if (auto alive = ctx.err(); !alive && alive.error().isCanceled()) state.interrupted = true;
        if (state.interrupted) {
            log::warn("probe interrupted", {{"completed", state.completed}, {"total", total}});
            // Only claim saved progress when there was a file to save it to.
            if (state.checkpoint) log::info("partial progress saved to checkpoint", {{"file", checkpointPath}});
            for (std::size_t i = 0; i < prompts.size(); ++i)
                if (state.done[i]) outcome.records.push_back(std::move(state.results[i]));
            outcome.error = core::Error(core::strformat("interrupted: completed %d/%d probes", state.completed, total));
            outcome.interrupted = true;
        } else if (state.firstError) {
            outcome.error = std::move(state.firstError);
        } else {
            for (std::size_t i = 0; i < prompts.size(); ++i)
                if (state.done[i]) outcome.records.push_back(std::move(state.results[i]));
            if (!state.unanswered.empty()) {
                log::warn("probe finished without some answers; those prompts are left out",
                          {{"answered", static_cast<int>(outcome.records.size())},
                           {"unanswered", static_cast<int>(state.unanswered.size())},
                           {"total", total},
                           {"reasons", unansweredSummary(state.unanswered)}});
            }
        }
        std::ranges::sort(state.unanswered, {}, &Unanswered::index);
        outcome.unanswered = std::move(state.unanswered);
        keepOrDropAnswers(state, outcome.error.has_value(), checkpoint.handOverKeptAnswers, outcome);
    }
    state.checkpoint.reset();
    return outcome;
}

}  // namespace pemtic::probe
