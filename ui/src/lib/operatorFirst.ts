// The web view takes in an answer that comes while a large body is still
// arriving only once that body is in: with 100,000 jobs (some 10 MB of status)
// a click on "Actualizar" right after a status tick had its answer shown most
// of a second late. The operator goes first: a request of theirs drops the
// large status bodies still arriving (the next tick reads the status again),
// drops one that starts to arrive meanwhile, and holds status ticks back until
// it is answered, for a few seconds at most, since an agent that never answers
// it must not stop the refresh.

// A body this large holds the page's thread for a noticeable time on arrival.
export const LARGE_BODY_BYTES = 1_000_000;
export const OPERATOR_FIRST_MS = 3_000;

const arriving = new Set<AbortController>();
const operatorRequests = new Set<object>();

export const operatorWaiting = (): boolean => operatorRequests.size > 0;

// The caller is about to read a large status body that `controller` can
// abort; it calls the returned function once the body is in or has failed.
export function largeBodyArriving(controller: AbortController): () => void {
  if (operatorWaiting()) {
    controller.abort();
    return () => undefined;
  }
  arriving.add(controller);
  return () => arriving.delete(controller);
}

// For tests that end with a request of the operator's still unanswered: the
// page's life is over, and so is that request's hold.
export function forgetOperatorRequests(): void {
  operatorRequests.clear();
  arriving.clear();
}

export function operatorRequest<T>(request: () => Promise<T>): Promise<T> {
  const token = {};
  operatorRequests.add(token);
  for (const controller of arriving) controller.abort();
  arriving.clear();
  const timer = setTimeout(() => operatorRequests.delete(token), OPERATOR_FIRST_MS);
  const done = () => {
    clearTimeout(timer);
    operatorRequests.delete(token);
  };
  let running: Promise<T>;
  try {
    running = request();
  } catch (failure) {
    done();
    throw failure;
  }
  return running.finally(done);
}
