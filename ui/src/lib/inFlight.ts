// A periodic request that never waits for the previous answer can, against an
// agent that answers slowly or not at all, take every connection the web view
// allows per host and hold the operator's own requests back behind it. A call
// made while `limit` earlier ones are still unanswered is skipped instead.
export function limitInFlight<T>(call: () => Promise<T>, limit: number): () => Promise<T> | undefined {
  let pending = 0;
  return () => {
    if (pending >= limit) return undefined;
    pending++;
    const done = () => {
      pending--;
    };
    const running = call();
    running.then(done, done);
    return running;
  };
}

// Calls made one after another may be answered in any order. `take` is handed
// an answer only if no later call's answer has been handed on before it: an
// older answer would put back what the operator has already seen replaced.
export function newestAnswers() {
  let asked = 0;
  let taken = 0;
  return <T>(answer: Promise<T>, take: (value: T) => void): Promise<void> => {
    const n = ++asked;
    return answer.then((value) => {
      if (n < taken) return;
      taken = n;
      take(value);
    });
  };
}
